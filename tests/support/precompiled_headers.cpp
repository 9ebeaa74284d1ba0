// SPDX-License-Identifier: MIT
// The target that precompiles GoogleTest's headers once for every test
// executable (tests/CMakeLists.txt); it has no code of its own.
