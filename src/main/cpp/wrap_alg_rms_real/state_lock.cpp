/*
 * Blocks on one of two static mutexes until the object dies; they are not recursive, so never nest
 * one family within a thread.
 */
#include "wrap_alg_rms_real/state_lock.h"

namespace alg {
namespace {

pthread_mutex_t realtime_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t sleep_mutex = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

StateLock::StateLock(StateFamily family) noexcept
    : mutex_(family == StateFamily::sleep ? &sleep_mutex : &realtime_mutex) {
    pthread_mutex_lock(mutex_);
}

StateLock::~StateLock() { pthread_mutex_unlock(mutex_); }

}  // namespace alg
