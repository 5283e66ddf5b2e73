#pragma once

#include "bookkeeping/progress.h"

#include <sqlite3.h>

namespace storage {

// Lets the caller stop a long statement while SQLite works through it, and remembers that it did,
// so that the engine's "interrupted" is told apart from a failure. Without a progress callback it
// does nothing.
class StopOnRequest {
  public:
    StopOnRequest(sqlite3* handle, const bookkeeping::Progress& keep_going)
        : handle_(handle), keep_going_(keep_going) {
        if (keep_going_) sqlite3_progress_handler(handle_, 20000, &StopOnRequest::on_steps, this);
    }
    ~StopOnRequest() {
        if (keep_going_) sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
    }
    StopOnRequest(const StopOnRequest&) = delete;
    StopOnRequest& operator=(const StopOnRequest&) = delete;

    bool stopped() const { return stopped_; }

  private:
    static int on_steps(void* self) {
        auto* stopper = static_cast<StopOnRequest*>(self);
        if (!stopper->stopped_ && !stopper->keep_going_(0, 0)) stopper->stopped_ = true;
        return stopper->stopped_ ? 1 : 0;
    }

    sqlite3* handle_;
    const bookkeeping::Progress& keep_going_;
    bool stopped_ = false;
};

}  // namespace storage
