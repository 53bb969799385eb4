#pragma once

#include <memory>

// Averages a vector over its last `frames` frames with a running sum, restarting when asked or
// when the vector length changes. Memory is allocated once, by the constructor.
class smooth_functions {
public:
    smooth_functions(int frames, int capacity);
    virtual ~smooth_functions();
    smooth_functions(const smooth_functions&) = delete;
    smooth_functions& operator=(const smooth_functions&) = delete;

    // Called by: the holder's clear operation and the audio thread after a failed analysis.
    void Reset() { restart = true; }
    // Adds v (n values) to the ring and replaces v, in place, by the mean of the ring.
    // Throws the int 0 when n exceeds the capacity. Called by: the audio thread, once per frame.
    void Average(double* v, int n);

private:
    int frames;
    int capacity;
    std::unique_ptr<double[]> sum;
    std::unique_ptr<std::unique_ptr<double[]>[]> ring; // frames vectors of capacity values
    int length = 0;
    int position = 0;
    int count = 0;
    bool restart = true;
};
