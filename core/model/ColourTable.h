#pragma once

// The colours of the model's pattern lines and flaps, held once each in a process-wide table.
// A half-edge carries two colours, and nearly all of them are the default (black, all three
// components +0.0): the records keep a 32-bit index into this table instead of three floats.
//
// A colour is known by the bit patterns of its three floats, so -0.0 and 0.0 are two colours and
// a NaN keeps its exact bits: colour(intern(c)) gives back the bits of c. Index 0 is always the
// default colour; interning it and reading it touch no table and take no lock.
//
// Records are made on several threads at once (import, work-file reading), so intern() may be
// called from any thread: a new colour is added under a lock, a known one is found through a
// per-thread cache of the last colour first. colour() takes no lock and may run while another
// thread interns: entries live in chunks that never move once made.
//
// Entries are never removed (an index in a record stays valid for the life of the process). A
// model uses a few colours; a work file naming millions of different colours grows the table by
// some 70 bytes for each of them (table entry, lookup node and bucket), in proportion to the
// file's size.

#include <cstddef>
#include <cstdint>

// Colour of three floats, 0 to 1.
struct RGBf {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

namespace colourtable {

// The index of the default colour {+0, +0, +0}.
constexpr std::uint32_t kDefault = 0;

// The index of `colour`, added to the table on first use. Two colours get the same index exactly
// when their bit patterns are the same. Throws std::bad_alloc when the table is full.
std::uint32_t intern(const RGBf& colour);
// The colour at `index`, which intern() returned (an index it never returned is a fault).
RGBf colour(std::uint32_t index);
// How many colours the table holds, the default included.
std::size_t size();

} // namespace colourtable
