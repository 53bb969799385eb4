#pragma once

// The precondition check of the toolkit: a broken precondition throws the int 0.
// The value carries no information; the platform's call dispatch turns it into a status.
inline void CheckOrThrow(bool condition)
{
    if (!condition)
        throw 0;
}
