// Decryption with the two keys of the management server.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view TAG_SERVER_KEY = "!CRYPTNG!";
inline constexpr std::string_view TAG_SECOND_SERVER_KEY = "!CRYPTNGS!";

class KeyHelper
{
public:
    KeyHelper();

    // Takes a tag, hexadecimal digits and a two-digit padding count. A failure leaves the hexadecimal digits
    // alone in `text`, or all of it when there is no such tag or no key for it.
    bool SecretDecrypt(std::string& text);

    // Empty on failure.
    static std::string UnProtectData(std::string_view hex);

    // Empty when the key is not available.
    std::string get_perserverkey();
    std::string get_perserverkey_s();

private:
    std::string m_perServerKey;
    std::string m_secondPerServerKey;
};
