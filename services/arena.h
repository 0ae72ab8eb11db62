#pragma once
// The private arena: all dynamic memory of the system comes from one static
// region, first fit with lazy merging, and is dropped at once when a program
// is left (arena_reset). Nothing may keep an arena address across programs.
//
// Block header, 6 bytes, at every multiple of 6 from the region's start:
// Offset  Size  Meaning
//   0      4    next: offset of the next header; kArenaNull for none
//   4      2    in_use: 0 free, 1 used, -1 the sentinel
// The user area follows the header, so user addresses are only 2-aligned:
// records kept here are accessed bytewise (big_endian.h, memcpy).
#include <cstdint>

constexpr int kArenaSize = 64506;
constexpr int kArenaHeaderSize = 6;
constexpr uint32_t kArenaNull = 0xffffffffu;

// A block of at least `size` bytes (0..65535, raised to a multiple of 6), or
// null when none fits even after merging. Does not report: the caller calls
// out_of_memory with its place number.
uint8_t* arena_alloc(int size);

// Frees a used block. A block that is not in use (a double free, or an
// address that is no block of the arena) ends the process with
// "\nAllocation Error. %04x\n". A null address is ignored.
void arena_free(void* address);

// Merges neighbouring free blocks.
void arena_coalesce();

// Usable bytes of a used block; 0 for a free one.
int arena_block_size(const void* address);

// Forgets every block and empties the lock table, whose records lived here.
// The pop-up windows' buffers go with it: leaving a program empties the
// window table too.
void arena_reset();

// 32-bit references for arena records that hold an address: the offset of
// `address` from the region's start (0 for null, since no user area starts
// at offset 0), and back.
uint32_t arena_ref(const void* address);
uint8_t* arena_ptr(uint32_t ref);
