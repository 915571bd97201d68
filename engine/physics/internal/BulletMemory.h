#pragma once
// Private to engine/physics: where Bullet takes its memory from.
//
// Bullet asks for a handful of small blocks for every body it is given (the body, its shapes, its
// broadphase entry, the lists they keep), and a drive makes 150 traffic cars at once. From the C
// library's heap each of them is a locked trip (the game has worker threads, so the heap locks) to
// a zeroed block somewhere; from the game thread's SlabPool (engine/core/SlabPool.h) they are taken
// from slabs of their size, side by side, as the car's other pieces are.
//
// The pool is Bullet's from the start of the program, before any Bullet object exists, and stays
// so: a block must go back to the allocator it came from. Under AddressSanitizer the pool is not
// used for scene objects (SlabPool.h), and Bullet keeps its own allocator too.

namespace vq::physics_internal {

// True when Bullet's blocks come from the SlabPool. Calling it also keeps the file that sets this up
// in every program that makes a physics world.
bool BulletUsesSlabPool();

}  // namespace vq::physics_internal
