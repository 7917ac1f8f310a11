// Where a thread's program keeps one of its records: one program per thread, as one machine per
// thread. Each subsystem's record is reached through its own accessor, which asks this binding;
// the program's data area binds the records when it is made afresh.
#pragma once

#include <stdexcept>

namespace qbm::pc {

template <class Record>
class RecordBinding {
public:
    static Record& record() {
        if (bound_ == nullptr) throw std::logic_error{"no program data area on this thread"};
        return *bound_;
    }
    // Binds `record` (nullptr unbinds) and gives back what was bound before.
    static Record* bind(Record* record) {
        Record* const previous = bound_;
        bound_ = record;
        return previous;
    }

private:
    // The browser build has only one thread and no thread-local storage.
#ifdef __EMSCRIPTEN__
    static inline Record* bound_ = nullptr;
#else
    static inline thread_local Record* bound_ = nullptr;
#endif
};

} // namespace qbm::pc
