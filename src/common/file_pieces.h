// Reading a file of any size in bounded memory.
#pragma once

#include "common/win32.h"

#include <cstdint>
#include <span>
#include <vector>

// Hands each piece to `consume`, which returns false to stop. True only when the end of the file was reached.
template <class Consume>
bool ReadFileInPieces(HANDLE file, DWORD pieceSize, Consume consume)
{
    std::vector<uint8_t> piece(pieceSize);
    DWORD size = 0;
    while (ReadFile(file, piece.data(), pieceSize, &size, nullptr))
    {
        if (size == 0)
            return true;
        if (!consume(std::span<const uint8_t>(piece).first(size)))
            break;
    }
    return false;
}
