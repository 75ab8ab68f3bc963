#pragma once
// The mounts a test program makes are undone also when it dies of a signal (a failed check
// under a sanitizer), so that no test leaves a file system or a loop device behind.

#include <string>

namespace kelvra::test {

// Unmounts `mountPoint` (lazily) should the process be killed before ForgetMount.
void UnmountIfKilled(const std::string& mountPoint);
// Unmounted in the ordinary way: nothing left to do on a signal.
void ForgetMount(const std::string& mountPoint);

}  // namespace kelvra::test
