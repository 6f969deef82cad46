// TTetheringLog: where the communication thread's log lines go. Lines are
// logged on the receive thread and delivered to the registered callback on
// the main thread, one queued delivery per line, in the order logged. With
// no callback registered nothing is kept, so logging costs nothing when off.
//
// Threads: Log and Enabled on any thread; RegisterLog on the main thread;
// the callback runs on the main thread. The queue and the callback are
// guarded by one lock, never held while the callback runs.
#pragma once

#include <functional>
#include <string>

namespace tether {

class TTetheringLog {
public:
    using TTetheringDoLog = std::function<void(const std::string& AMessage)>;

    // Queues the line for the callback; dropped when none is registered.
    static void Log(const std::string& AMessage);
    // Makes ALog the receiver, replacing any earlier one; an empty function
    // switches logging off. Lines already queued go to whichever callback
    // is registered when their delivery runs.
    static void RegisterLog(TTetheringDoLog ALog);
    // Whether a callback is registered: callers skip building lines nobody
    // will read.
    static bool Enabled();

private:
    // Main thread: the oldest queued line to DoLog.
    static void QueueLog();
    static void DoLog(const std::string& AMessage);
};

}  // namespace tether
