#include "engine/Operation.h"

#include <mutex>
#include <thread>

namespace engine {
namespace {

std::mutex& GateLock() {
  static std::mutex lock;
  return lock;
}

struct Gate {
  std::string holder;
  std::thread::id thread;
  int depth = 0;
};

Gate& TheGate() {
  static Gate gate;
  return gate;
}

}  // namespace

Operation::Operation(std::string name) : name_(std::move(name)) {
  std::lock_guard lock(GateLock());
  Gate& gate = TheGate();
  // A step the running operation takes on its own thread (the monitor
  // recount at the end of a backup) is part of it, not a second one.
  if (gate.depth == 0 || gate.thread == std::this_thread::get_id()) {
    if (gate.depth++ == 0) {
      gate.holder = name_;
      gate.thread = std::this_thread::get_id();
    }
    held_ = true;
  } else {
    running_ = gate.holder;
  }
}

Operation::~Operation() {
  if (!held_) return;
  std::lock_guard lock(GateLock());
  Gate& gate = TheGate();
  if (--gate.depth == 0) {
    gate.holder.clear();
    gate.thread = {};
  }
}

std::string Operation::RefusalText() const {
  return running_ + " is already running. Please wait until it has finished.";
}

std::string Operation::Running() {
  std::lock_guard lock(GateLock());
  return TheGate().holder;
}

}  // namespace engine
