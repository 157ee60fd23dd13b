#pragma once
// What the fake runtime DLL records of each call, as the DLL and the tests
// reading it (through its FakeRuntimeRecord export) both see it.

struct FakeRuntimeRecord {
  int runtimeCalls;
  bool joinRunningInstance;
  int runtimeKind;
  bool hadOptions;
  wchar_t userDataFolder[512];
};
