#include "client/libxaryxproxy/proxy_defaults.h"

#include "client/libxaryxproxy/proxy_registry.h"

using enum ProxyValue::Origin;

constexpr ProxySection PROXY_URL_FILTER_SECTION{REG_YXPROXY_URL_FILTER_KEY, nullptr, {{L"UseCacheFile", 1u}}};

constexpr ProxySection PROXY_ROOT_SECTION{
    REG_YXPROXY_KEY,
    "YXPROXY section",
    {
        {L"TempPath", L"", TempPath},
        {L"InstallPath", L"", InstallPath},
        {L"LogPath", L"", LogPath},
        {L"DefRedirectFlag", 0x40000u},
        {L"ProxyPort", 6999u},
        {L"ErrTitle", L"Corvane Proxy Service Installation", Localized},
        {L"ErrText", L"The YxProxy module experienced a critical error. Please reinstall the program: internal error: ",
         Localized},
    }};

namespace
{

constexpr ProxySection MAIL_SECTIONS[] = {
    {REG_YXPROXY_KEY "\\ProtocolHandler\\pop3",
     "POP3 section",
     {{L"scan", L"Pop3"}, {L"filename", L"YxphPop3.dll"}, {L"type", 1u}}},
    {REG_YXPROXY_KEY "\\ProtocolHandler\\pop3\\config",
     "POP3 protocal handler section",
     {{L"WaitTime", 0u}, {L"IntervalLength", 30000u}, {L"LimitSize", 3072u}}},
    {REG_YXPROXY_KEY "\\ProtocolHandler\\pop3\\Redirect\\Pop3Mailer",
     "POP3 protocal handler section - mailer redirection",
     {{L"process", L""}, {L"port", 110u}}},
    {REG_YXPROXY_KEY "\\Scan\\Common\\MailManager",
     "common section - mail manager filename",
     {{L"filename", L"YxsmMail.dll"}}},
    {REG_YXPROXY_KEY "\\Scan\\Common\\MailManager\\config",
     "common section - mail manager config section",
     {
         {L"BytesPerEntHdr", 32768u},
         {L"ParamPerHdrField", 32u},
         {L"HdrPerEnt", 64u},
         {L"EntPerMsg", 64u},
         {L"ExtlactLvlPerMsg", 32u},
         {L"EnableDisclaimer", 0u},
         {L"AddressCacheDirection", 0u},
         {L"MaxAddressCacheCount", 100u},
         {L"WarningFile", L"YxWarn.txt"},
         {L"DisclaimerOriginalName", L"original.txt"},
         {L"DisclaimerFile", L"YxNewML.txt"},
         {L"AddressCacheFile", L"MailAddr.dat"},
         {L"DisclaimerSubject", L"Corvane Tovin One detected and took action on a malicious email", Localized},
         {L"DisclaimerCharset", L"utf-8", Localized},
         {L"DisclaimerAddress", L"Corvane", Localized},
     }},
    {REG_YXPROXY_KEY "\\Scan\\Common\\Virus", nullptr, {{L"Filename", L"YxpeVS.dll"}}},
    {REG_YXPROXY_KEY "\\Scan\\Common\\Virus\\config",
     nullptr,
     {{L"PatternPath", L""}, {L"KeepNumber", 0u}, {L"PurgeBadPattern", 1u}, {L"Language", 0u, Localized}}},
    {REG_YXPROXY_KEY "\\Scan\\Pop3\\MailManager", nullptr, {{L"enable", 1u}}},
    {REG_YXPROXY_KEY "\\Scan\\Pop3\\Virus", nullptr, {{L"Enable", 0u}, {L"logExtension", L"VLG"}}},
    {REG_YXPROXY_KEY "\\Scan\\Pop3\\Virus\\config",
     nullptr,
     {
         {L"ExtractFileSizeLimit", 0xFFFFFFFFu},
         {L"Action", 3u, OldMailScanner},
         {L"Action2nd", 4u, OldMailScanner},
         {L"ZipClean", 1u, OldMailScanner},
         {L"ZipLayer", 3u},
         {L"ZipScan", 1u},
         {L"Gripnel", 1u},
     }},
};

} // namespace

constexpr std::span<const ProxySection> PROXY_MAIL_SECTIONS = MAIL_SECTIONS;
