#pragma once

// A VFS under SQLite that makes the Nth read, write, sync, lock or open fail, for tests. It is
// registered as the default VFS, so the program's own connections go through it unchanged.
namespace fault_vfs {

enum class Op { read, write, sync, lock, open };

// Installs the shim as the default VFS (once per process).
void install();

// Fail the nth operation of this kind on the calling thread from now on (1-based); with
// persistent, every later one of that kind fails too, as a full disk or a pulled cable would.
// Other threads' operations are neither counted nor failed.
void arm(Op op, int nth, bool persistent);
void disarm();

// Kill the whole process (SIGKILL) at the nth operation of this kind, as a power cut would.
void arm_crash(Op op, int nth);

// Counts operations of this kind on this thread without failing any (read with operations()).
void count(Op op);

// Whether the armed fault has fired since arm().
bool fired();

// Operations of the armed kind seen on the arming thread since arm() or count().
int operations();

// Files the shim has opened and not yet closed.
int open_files();

const char* name(Op op);

}  // namespace fault_vfs
