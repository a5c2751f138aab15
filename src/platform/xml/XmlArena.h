#pragma once

// Private to src/platform/xml: the memory libxml2 works in. Our documents live in their own node
// table (XmlDocData); libxml2 still allocates while it parses a text and holds the copy of a
// document that a stylesheet runs on.
//
// Such a copy of a large document is millions of blocks of a few dozen bytes (a node is 120),
// each taken once and given back when the copy goes. The system allocator hands them out of memory it asks
// the kernel for one 4 KiB page at a time, and each first touch of a page costs a fault; building
// a 300 MB document spends more time in those faults than in building it. Here the small blocks
// come from 2 MiB slabs, one size class per slab, that the kernel may back with one huge page
// each; larger blocks go to the system allocator as before.
//
// The first slab of each class is backed by ordinary pages, so that a program that reads only
// small documents pays for no huge page. A slab whose blocks have all been given back is returned
// to the system (but for one spare per class). Blocks from before the arena was installed, and
// blocks it did not make, are handed to the system allocator whatever call frees or resizes them.
// All calls are safe from any thread.

#include <cstddef>

namespace qrv::detail::XmlArena {

// Makes the arena libxml2's allocator. Must run before libxml2 allocates anything; once. In a
// build with the address sanitizer it does nothing: there every libxml2 block keeps the system
// allocator's red zones and the leak checker's full view, and the tests and fuzzers need both.
void Install();
// Whether Install made the arena libxml2's allocator.
bool Installed();

// The arena's allocator, as libxml2 calls it (also usable directly, for tests).
void* Allocate(std::size_t size);
// A block of zero bytes for libxml2 to own: most of them come from slabs the kernel has just
// zeroed, at no cost; from the system allocator while the arena is not installed.
void* AllocateZeroed(std::size_t size);
void* Resize(void* block, std::size_t size);
void Release(void* block);
char* Duplicate(const char* text);

// Slabs held now (in use or spare); for tests.
std::size_t SlabCount();

}  // namespace qrv::detail::XmlArena
