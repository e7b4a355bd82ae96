// platform/toolkit/gestures/arena.h
//
// The gesture arena decides which of several recognizers that follow one
// pointer gets it. Every recognizer that sees a pointer go down joins that
// pointer's arena; the arena closes once the pointer-down event has reached
// everyone. Then:
// - a member that declares victory (accept) wins at once and all others lose;
// - a member that gives up (reject) leaves; when one member is left in a closed
//   arena, it wins;
// - a closed arena with a single member resolves to it at once;
// - when the pointer goes up (sweep) and nobody has won, the first member that
//   joined wins and the others lose.
// A member learns the outcome through acceptGesture() or rejectGesture(), each
// called once per pointer.
//
// Example (a tap and a drag on one pointer):
//   down → both join, arena closes;
//   the pointer moves past the slop → the drag accepts, the tap is rejected;
//   or the pointer goes up still → sweep: the tap (joined first) wins.
#pragma once

#include <map>
#include <memory>
#include <vector>

namespace toolkit {

class GestureArenaMember {
 public:
  virtual ~GestureArenaMember() = default;
  virtual void acceptGesture(int pointer) = 0;
  virtual void rejectGesture(int pointer) = 0;
};

enum class GestureDisposition { kAccepted, kRejected };

class GestureArenaManager;

// A member's handle on one arena.
class GestureArenaEntry {
 public:
  GestureArenaEntry() = default;
  // Accept or reject; ignored once the arena has been resolved for this member.
  void resolve(GestureDisposition disposition);

 private:
  friend class GestureArenaManager;
  GestureArenaEntry(GestureArenaManager* arena, int pointer, GestureArenaMember* member)
      : arena_(arena), pointer_(pointer), member_(member) {}
  GestureArenaManager* arena_ = nullptr;
  int pointer_ = 0;
  GestureArenaMember* member_ = nullptr;
};

class GestureArenaManager {
 public:
  GestureArenaEntry add(int pointer, GestureArenaMember* member);
  // No more members may join; resolves an arena of one.
  void close(int pointer);
  // The pointer is up: resolves an arena nobody has won in favour of its first member.
  void sweep(int pointer);
  // Whether an arena for `pointer` is still undecided.
  bool isOpen(int pointer) const { return arenas_.count(pointer) != 0; }
  // A member that goes away leaves every arena it is in, without being told.
  void removeMember(GestureArenaMember* member);

 private:
  friend class GestureArenaEntry;
  struct Arena {
    std::vector<GestureArenaMember*> members;
    bool isOpen = true;
    GestureArenaMember* eagerWinner = nullptr;
  };
  void resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition);
  void tryToResolve(int pointer);
  void resolveInFavorOf(int pointer, GestureArenaMember* member);
  std::map<int, Arena> arenas_;
};

}  // namespace toolkit
