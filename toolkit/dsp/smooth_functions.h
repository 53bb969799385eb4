#pragma once

// Averages a vector over its last `frames` frames with a running sum, restarting when asked or
// when the vector length changes. Memory is allocated once, by the constructor.
class smooth_functions {
public:
    smooth_functions(int frames, int capacity);
    virtual ~smooth_functions();
    smooth_functions(const smooth_functions&) = delete;
    smooth_functions& operator=(const smooth_functions&) = delete;

    void Reset() { restart = true; }
    // Adds v (n values) to the ring and replaces v, in place, by the mean of the ring.
    // Throws the int 0 when n exceeds the capacity.
    void Average(double* v, int n);

private:
    int frames;
    int capacity;
    double* sum;
    double** ring;
    int length = 0;
    int position = 0;
    int count = 0;
    bool restart = true;
};
