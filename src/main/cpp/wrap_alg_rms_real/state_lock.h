// The locks of the library's process-wide state, one per family: the
// real-time family (working state, ten slots, name table) and the sleep
// detector. A Java entry that touches a family holds its lock for the whole
// call, so overlapping calls give the results of some one-at-a-time order;
// the two families share no state and run in parallel.
#ifndef ALG_STATE_LOCK_H
#define ALG_STATE_LOCK_H

#include <pthread.h>

namespace alg {

enum class StateFamily { realtime, sleep };

// Holds a family's lock for the life of the object. A statically initialised
// pthread mutex: locking cannot fail or throw.
class StateLock {
  public:
    explicit StateLock(StateFamily family) noexcept;
    ~StateLock();
    StateLock(const StateLock &) = delete;
    StateLock &operator=(const StateLock &) = delete;

  private:
    pthread_mutex_t *mutex_;
};

}  // namespace alg

#endif
