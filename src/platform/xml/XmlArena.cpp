#include "platform/xml/XmlArena.h"

#include <libxml/xmlmemory.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

// GCC names an address-sanitizer build by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define QRV_ARENA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QRV_ARENA_SANITIZED 1
#endif
#endif

#if defined(QRV_ARENA_SANITIZED)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// The sanitizer sees into the slabs: a block is addressable only while it is handed out, and the
// leak checker follows the pointers that blocks hold.
#define QRV_ARENA_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define QRV_ARENA_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#define QRV_ARENA_WATCH(region, size) __lsan_register_root_region(region, size)
#define QRV_ARENA_UNWATCH(region, size) __lsan_unregister_root_region(region, size)
#else
#define QRV_ARENA_POISON(block, size) static_cast<void>(0)
#define QRV_ARENA_UNPOISON(block, size) static_cast<void>(0)
#define QRV_ARENA_WATCH(region, size) static_cast<void>(0)
#define QRV_ARENA_UNWATCH(region, size) static_cast<void>(0)
#endif

namespace qrv::detail::XmlArena {

namespace {

std::atomic<bool>& InstalledFlag() {
  static std::atomic<bool> installed{false};
  return installed;
}

constexpr std::size_t kSlabBytes = std::size_t{2} << 20;  // one huge page
constexpr std::size_t kGrain = 8;                         // block sizes are multiples of it (a node: 120)
constexpr std::size_t kLargestBlock = 256;                // larger blocks go to the system
constexpr std::size_t kClasses = kLargestBlock / kGrain;

// The head of a slab, in its first bytes; the blocks follow.
struct Slab {
  Slab* prev = nullptr;  // in its class's list of slabs with room
  Slab* next = nullptr;
  void* freeList = nullptr;  // blocks given back, each holding the next
  std::size_t live = 0;      // blocks handed out now
  std::size_t bump = 0;      // offset of the first block never handed out
  std::size_t blockSize = 0;
  bool hasRoom = false;  // in the list of slabs with room
  bool fresh = true;     // never handed out before: the bytes past `bump` are zero
};
constexpr std::size_t kFirstBlock = (sizeof(Slab) + kGrain - 1) / kGrain * kGrain;

// Which 2 MiB regions of the address space are slabs: a two-level bitmap over user addresses
// (below 2^47), so that a free can tell an arena block from a system one without a search.
constexpr unsigned kAddressBits = 47;
constexpr unsigned kSlabBits = 21;
constexpr unsigned kLeafBits = 13;
constexpr std::size_t kLeaves = std::size_t{1} << (kAddressBits - kSlabBits - kLeafBits);
using Leaf = std::array<std::uint64_t, (std::size_t{1} << kLeafBits) / 64>;

struct State {
  std::mutex mutex;
  std::array<Slab*, kClasses> withRoom{};     // slabs of each class that have a free block
  std::array<std::size_t, kClasses> slabs{};  // slabs of each class
  std::array<Slab*, kClasses> spare{};        // an empty slab kept per class
  std::array<Leaf*, kLeaves> registry{};
  std::size_t slabCount = 0;
};

State& TheState() {
  static State* state = new State();  // never destroyed: libxml2 may free blocks at exit
  return *state;
}

bool IsSlab(const State& state, std::uintptr_t base) {
  const std::uintptr_t index = base >> kSlabBits;
  if ((index >> kLeafBits) >= kLeaves) return false;
  const Leaf* leaf = state.registry[index >> kLeafBits];
  if (leaf == nullptr) return false;
  const std::uintptr_t bit = index & ((std::uintptr_t{1} << kLeafBits) - 1);
  return ((*leaf)[bit / 64] >> (bit % 64)) & 1u;
}

bool Mark(State& state, std::uintptr_t base, bool on) {
  const std::uintptr_t index = base >> kSlabBits;
  if ((index >> kLeafBits) >= kLeaves) return false;
  Leaf*& leaf = state.registry[index >> kLeafBits];
  if (leaf == nullptr) {
    leaf = new (std::nothrow) Leaf{};
    if (leaf == nullptr) return false;
  }
  const std::uintptr_t bit = index & ((std::uintptr_t{1} << kLeafBits) - 1);
  if (on) {
    (*leaf)[bit / 64] |= std::uint64_t{1} << (bit % 64);
  } else {
    (*leaf)[bit / 64] &= ~(std::uint64_t{1} << (bit % 64));
  }
  return true;
}

// A 2 MiB region aligned to 2 MiB, or nullptr.
void* MapAligned() {
  void* raw = ::mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kSlabBytes - 1) & ~(kSlabBytes - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + 2 * kSlabBytes;
  if (end > aligned + kSlabBytes)
    ::munmap(reinterpret_cast<void*>(aligned + kSlabBytes), end - aligned - kSlabBytes);
  return reinterpret_cast<void*>(aligned);
}

void LinkWithRoom(State& state, Slab* slab, std::size_t cls) {
  slab->prev = nullptr;
  slab->next = state.withRoom[cls];
  if (slab->next != nullptr) slab->next->prev = slab;
  state.withRoom[cls] = slab;
  slab->hasRoom = true;
}

void UnlinkWithRoom(State& state, Slab* slab, std::size_t cls) {
  if (slab->prev != nullptr) {
    slab->prev->next = slab->next;
  } else {
    state.withRoom[cls] = slab->next;
  }
  if (slab->next != nullptr) slab->next->prev = slab->prev;
  slab->prev = slab->next = nullptr;
  slab->hasRoom = false;
}

Slab* NewSlab(State& state, std::size_t cls) {
  void* region = MapAligned();
  if (region == nullptr) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(region);
  if (!Mark(state, base, true)) {
    ::munmap(region, kSlabBytes);
    return nullptr;
  }
  // Huge pages only once a class has outgrown its first slab: a program that reads small
  // documents keeps its small footprint.
  if (state.slabs[cls] > 0) ::madvise(region, kSlabBytes, MADV_HUGEPAGE);
  auto* slab = new (region) Slab();
  QRV_ARENA_WATCH(region, kSlabBytes);
  QRV_ARENA_POISON(static_cast<char*>(region) + kFirstBlock, kSlabBytes - kFirstBlock);
  slab->blockSize = (cls + 1) * kGrain;
  slab->bump = kFirstBlock;
  ++state.slabs[cls];
  ++state.slabCount;
  LinkWithRoom(state, slab, cls);
  return slab;
}

void DropSlab(State& state, Slab* slab, std::size_t cls) {
  if (slab->hasRoom) UnlinkWithRoom(state, slab, cls);
  Mark(state, reinterpret_cast<std::uintptr_t>(slab), false);
  --state.slabs[cls];
  --state.slabCount;
  QRV_ARENA_UNPOISON(slab, kSlabBytes);
  QRV_ARENA_UNWATCH(slab, kSlabBytes);
  ::munmap(slab, kSlabBytes);
}

void* AllocateSmall(std::size_t size, bool zeroed) {
  const std::size_t cls = (size + kGrain - 1) / kGrain - 1;
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  Slab* slab = state.withRoom[cls];
  if (slab == nullptr && state.spare[cls] != nullptr) {
    slab = state.spare[cls];
    state.spare[cls] = nullptr;
    LinkWithRoom(state, slab, cls);
  }
  if (slab == nullptr) slab = NewSlab(state, cls);
  if (slab == nullptr) return nullptr;
  void* block = slab->freeList;
  bool zero = false;
  if (block != nullptr) {
    QRV_ARENA_UNPOISON(block, slab->blockSize);
    std::memcpy(&slab->freeList, block, sizeof(void*));
  } else {
    block = reinterpret_cast<char*>(slab) + slab->bump;
    slab->bump += slab->blockSize;
    zero = slab->fresh;
  }
  ++slab->live;
  if (slab->freeList == nullptr && slab->bump + slab->blockSize > kSlabBytes)
    UnlinkWithRoom(state, slab, cls);
  QRV_ARENA_UNPOISON(block, slab->blockSize);
  if (zeroed && !zero) std::memset(block, 0, size);
  return block;
}

// The slab of an arena block, or nullptr for a block of the system allocator. Under the lock.
Slab* SlabOf(const State& state, const void* block) {
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(block) & ~(kSlabBytes - 1);
  return IsSlab(state, base) ? reinterpret_cast<Slab*>(base) : nullptr;
}

}  // namespace

void* Allocate(std::size_t size) {
  if (size > kLargestBlock) return std::malloc(size);
  return AllocateSmall(size == 0 ? 1 : size, false);
}

void* AllocateZeroed(std::size_t size) {
  // Until the arena is libxml2's allocator, libxml2 frees with the system's.
  if (size > kLargestBlock || !Installed()) return std::calloc(1, size);
  return AllocateSmall(size == 0 ? 1 : size, true);
}

void Release(void* block) {
  if (block == nullptr) return;
  State& state = TheState();
  {
    std::lock_guard lock(state.mutex);
    if (Slab* slab = SlabOf(state, block)) {
      const std::size_t cls = slab->blockSize / kGrain - 1;
      std::memcpy(block, &slab->freeList, sizeof(void*));
      slab->freeList = block;
      QRV_ARENA_POISON(block, slab->blockSize);
      --slab->live;
      if (slab->live == 0) {
        // Empty: kept as the class's spare, or given back.
        if (slab->hasRoom) UnlinkWithRoom(state, slab, cls);
        if (state.spare[cls] == nullptr) {
          QRV_ARENA_POISON(reinterpret_cast<char*>(slab) + kFirstBlock, kSlabBytes - kFirstBlock);
          slab->freeList = nullptr;
          slab->bump = kFirstBlock;
          slab->fresh = false;
          state.spare[cls] = slab;
        } else {
          DropSlab(state, slab, cls);
        }
      } else if (!slab->hasRoom) {
        LinkWithRoom(state, slab, cls);
      }
      return;
    }
  }
  std::free(block);
}

void* Resize(void* block, std::size_t size) {
  if (block == nullptr) return Allocate(size);
  std::size_t old = 0;
  {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    if (const Slab* slab = SlabOf(state, block)) old = slab->blockSize;
  }
  if (old == 0) return std::realloc(block, size);  // the system's block stays the system's
  if (size != 0 && size <= old) return block;
  void* moved = Allocate(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, old < size ? old : size);
  Release(block);
  return moved;
}

char* Duplicate(const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(Allocate(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

std::size_t SlabCount() {
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  return state.slabCount;
}

void Install() {
#if !defined(QRV_ARENA_SANITIZED)
  xmlMemSetup(Release, Allocate, Resize, Duplicate);
  InstalledFlag().store(true);
#endif
}

bool Installed() { return InstalledFlag().load(); }

}  // namespace qrv::detail::XmlArena
