#pragma once

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>

// Writes `bytes` into a pipe's end (then closes it) on a thread of its own; a reader that goes
// away ends the writing.
class PipeWriter {
public:
    PipeWriter(std::function<int()> open, std::string bytes)
        : thread([open = std::move(open), bytes = std::move(bytes)] {
              sigset_t pipeSignal;
              sigemptyset(&pipeSignal);
              sigaddset(&pipeSignal, SIGPIPE);
              pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
              const int end = open();
              for (std::size_t sent = 0; end >= 0 && sent < bytes.size();) {
                  const ssize_t wrote = write(end, bytes.data() + sent, bytes.size() - sent);
                  if (wrote <= 0)
                      break;
                  sent += static_cast<std::size_t>(wrote);
              }
              if (end >= 0)
                  close(end);
          })
    {
    }
    ~PipeWriter() { thread.join(); }

private:
    std::thread thread;
};
