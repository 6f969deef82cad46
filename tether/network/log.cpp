/*
 * Lines logged on any thread wait in one deque until the main thread delivers them. Log stores a
 * line only while a callback is registered, then queues one QueueLog call per stored line. Each
 * QueueLog takes the oldest line and hands it to DoLog, which calls the callback with no lock
 * held.
 */
#include "tether/network/log.h"

#include <deque>

#include "platform/main_thread.h"
#include "platform/thread_annotations.h"

namespace tether {

namespace {

struct log_state {
    platform::mutex lock;
    std::deque<std::string> FLogs GUARDED_BY(lock);
    TTetheringLog::TTetheringDoLog FTetheringLog GUARDED_BY(lock);
};

// Never destroyed: a delivery may still be queued on the main thread while
// the program's statics go away.
log_state& state() {
    static log_state* s = new log_state;
    return *s;
}

}  // namespace

void TTetheringLog::Log(const std::string& AMessage) {
    log_state& s = state();
    {
        platform::lock_guard g(s.lock);
        // With no callback the line is never stored and nothing is queued.
        if (!s.FTetheringLog) return;
        s.FLogs.push_back(AMessage);
    }
    // Queued after the lock is released, one call per pushed line, so calls and lines stay matched
    // in number and order.
    platform::main_thread::queue(&TTetheringLog::QueueLog);
}

void TTetheringLog::RegisterLog(TTetheringDoLog ALog) {
    log_state& s = state();
    platform::lock_guard g(s.lock);
    s.FTetheringLog = std::move(ALog);
}

bool TTetheringLog::Enabled() {
    log_state& s = state();
    platform::lock_guard g(s.lock);
    return static_cast<bool>(s.FTetheringLog);
}

void TTetheringLog::QueueLog() {
    log_state& s = state();
    std::string line;
    {
        platform::lock_guard g(s.lock);
        if (s.FLogs.empty()) return;
        line = std::move(s.FLogs.front());
        s.FLogs.pop_front();
    }
    DoLog(line);
}

void TTetheringLog::DoLog(const std::string& AMessage) {
    log_state& s = state();
    TTetheringDoLog callback;
    {
        platform::lock_guard g(s.lock);
        // A copy is taken so that a RegisterLog during the call cannot destroy the running
        // function. A line queued before logging was switched off is dropped here.
        callback = s.FTetheringLog;
    }
    if (callback) callback(AMessage);
}

}  // namespace tether
