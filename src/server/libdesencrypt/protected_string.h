// Settings that the management side stores encrypted. A tag such as "!CRYPTEX!" at the start of the text
// names its protection; a text without one is a data-protection blob in hexadecimal.
#pragma once

#include <string>

// A recognised tag answers DECRYPT_DONE even when its payload could not be decrypted.
inline constexpr int DECRYPT_DONE = 1;
// The text was empty, or had no tag and could not be decrypted. It is empty afterwards.
inline constexpr int DECRYPT_FAILED = -1;

// Replace the text by its clear text, which is never longer.
int DecryptTaggedString(std::string& text);
int DecryptTaggedString(char* text);

int DecryptString(std::string& text);
int DecryptString(char* text);
