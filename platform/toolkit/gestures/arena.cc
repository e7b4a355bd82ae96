/*
 * Decides which member wins a pointer, with one arena for each pointer id in a map. add() opens
 * the arena, close() ends joining, and votes through an entry, a removal or sweep() can bring the
 * decision. An arena leaves the map before its winner is told, so being absent from the map means
 * decided, and late votes do nothing.
 */
#include "platform/toolkit/gestures/arena.h"

#include <algorithm>

namespace toolkit {

void GestureArenaEntry::resolve(GestureDisposition disposition) {
  if (arena_) arena_->resolve(pointer_, member_, disposition);
}

GestureArenaEntry GestureArenaManager::add(int pointer, GestureArenaMember* member) {
  Arena& arena = arenas_[pointer];
  // A member that comes after closing still gets an entry, but it is not in the list, so resolve()
  // ignores its votes.
  if (arena.isOpen) arena.members.push_back(member);
  return GestureArenaEntry(this, pointer, member);
}

void GestureArenaManager::close(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  it->second.isOpen = false;
  tryToResolve(pointer);
}

void GestureArenaManager::sweep(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  // The list is moved out and the arena erased first, because the callbacks below may call back
  // into the manager.
  std::vector<GestureArenaMember*> members = std::move(it->second.members);
  arenas_.erase(it);
  if (members.empty()) return;
  members.front()->acceptGesture(pointer);
  for (size_t i = 1; i < members.size(); ++i) members[i]->rejectGesture(pointer);
}

void GestureArenaManager::removeMember(GestureArenaMember* member) {
  // Pointers are collected first, since tryToResolve() can erase arenas and would upset the loop
  // over the map.
  std::vector<int> touched;
  for (auto& [pointer, arena] : arenas_) {
    auto& m = arena.members;
    auto end = std::remove(m.begin(), m.end(), member);
    if (end != m.end()) {
      m.erase(end, m.end());
      touched.push_back(pointer);
    }
    if (arena.eagerWinner == member) arena.eagerWinner = nullptr;
  }
  for (int pointer : touched) {
    auto it = arenas_.find(pointer);
    // Looked up again, as a callback for an earlier pointer may have settled this one.
    if (it != arenas_.end() && !it->second.isOpen) tryToResolve(pointer);
  }
}

void GestureArenaManager::resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;  // already resolved
  Arena& arena = it->second;
  auto pos = std::find(arena.members.begin(), arena.members.end(), member);
  if (pos == arena.members.end()) return;
  if (disposition == GestureDisposition::kRejected) {
    arena.members.erase(pos);
    if (arena.eagerWinner == member) arena.eagerWinner = nullptr;
    member->rejectGesture(pointer);
    // rejectGesture() may have led to the arena being erased, so it is looked up by pointer
    // instead of through `arena`.
    if (arenas_.count(pointer) && !arenas_[pointer].isOpen) tryToResolve(pointer);
  } else if (arena.isOpen) {
    // Members may still join: the first to accept wins when the arena closes.
    if (!arena.eagerWinner) arena.eagerWinner = member;
  } else {
    resolveInFavorOf(pointer, member);
  }
}

void GestureArenaManager::tryToResolve(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  Arena& arena = it->second;
  // The order matters: an early acceptance outranks the rest when the arena closes, however many
  // members there are. With two or more members and no acceptance nothing happens, and the arena
  // waits for votes or sweep().
  if (arena.members.empty()) {
    arenas_.erase(it);
  } else if (arena.eagerWinner) {
    resolveInFavorOf(pointer, arena.eagerWinner);
  } else if (arena.members.size() == 1) {
    GestureArenaMember* only = arena.members.front();
    arenas_.erase(it);
    only->acceptGesture(pointer);
  }
}

void GestureArenaManager::resolveInFavorOf(int pointer, GestureArenaMember* winner) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  std::vector<GestureArenaMember*> members = std::move(it->second.members);
  arenas_.erase(it);
  // Losers hear first here, while sweep() tells the winner first. With members tap and drag, a
  // drag that accepts after closing causes tap's rejection, then its own acceptance.
  for (GestureArenaMember* m : members) {
    if (m != winner) m->rejectGesture(pointer);
  }
  winner->acceptGesture(pointer);
}

}  // namespace toolkit
