// What every fuzz target needs once per process: a Qt application object, and a private
// temporary folder that holds the input files and serves as the application folder, so a
// run never writes below the user's own data folder.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// Call from LLVMFuzzerInitialize.
void InitFuzzProcess(int* argc, char*** argv);

// The path of name in the private folder.
QString FuzzFilePath(const char* name);

// Writes the input to name in the private folder (replacing the previous input of that
// name) and returns its path.
QString WriteFuzzInput(const char* name, const uint8_t* data, size_t size);

// Ends the run as a crash, so that libFuzzer keeps the input: for results the code under
// test must never give.
void FuzzCheck(bool condition, const char* what);
