// The proxy lookup: the settings from the registry or the environment, then the choice.

#include "winsock/ocx/socket/proxy.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/registry/registry.h"

namespace kvlink {
namespace {

constexpr size_t kLongestProxyHost = 128;
constexpr int32_t kDefaultEnvironmentProxyPort = 1080;

struct Scheme {
    int32_t port;
    const char* name;
};
constexpr Scheme kSchemes[] = {{21, "ftp"}, {70, "gopher"}, {80, "http"}, {443, "https"}};

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(trimmed(part));
    return parts;
}

// Parses "host:port" with a port of 1..65535.
bool hostAndPort(const std::string& text, ProxyEntry* entry) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    std::string digits = text.substr(colon + 1);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int port = std::stoi(digits);
    if (port < 1 || port > 65535) return false;
    entry->host = text.substr(0, std::min(colon, kLongestProxyHost));
    entry->port = port;
    return true;
}

bool schemeServesPort(const std::string& scheme, int32_t port) {
    for (const Scheme& s : kSchemes) {
        if (s.port == port && sameText(scheme, s.name)) return true;
    }
    return false;
}

std::optional<std::string> readString(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    std::string value(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return value.substr(0, value.find('\0'));
}

// ProxyEnable counts as a REG_DWORD or a REG_BINARY; a binary one is read little-endian, as
// many bytes as it has up to four.
std::optional<uint32_t> readEnable(HKEY key) {
    BYTE data[64] = {};
    DWORD type = 0, size = sizeof data;
    if (RegQueryValueExA(key, "ProxyEnable", nullptr, &type, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_DWORD && type != REG_BINARY) return std::nullopt;
    uint32_t value = 0;
    for (DWORD i = 0; i < size && i < 4; ++i)
        value |= static_cast<uint32_t>(data[i]) << (8 * i);
    // A binary value longer than four bytes is enabled when any of its bytes is set.
    for (DWORD i = 4; i < size; ++i)
        value |= data[i] ? 1 : 0;
    return value;
}

// "scheme://user:password@host:port/path" or "host[:port]" to "host:port".
std::optional<std::string> proxyAddress(const char* variable) {
    if (!variable || !*variable) return std::nullopt;
    std::string text = trimmed(variable);
    if (size_t scheme = text.find("://"); scheme != std::string::npos) text.erase(0, scheme + 3);
    text = text.substr(0, text.find('/'));
    if (size_t at = text.rfind('@'); at != std::string::npos) text.erase(0, at + 1);
    if (text.empty()) return std::nullopt;
    ProxyEntry entry;
    if (hostAndPort(text, &entry)) return entry.host + ":" + std::to_string(entry.port);
    if (text.find(':') != std::string::npos) return std::nullopt;  // a port that is not one
    return text + ":" + std::to_string(kDefaultEnvironmentProxyPort);
}

const char* variable(const char* lowerName, const char* upperName) {
    const char* value = std::getenv(lowerName);
    return value && *value ? value : std::getenv(upperName);
}

}  // namespace

bool wildcardMatch(const std::string& pattern, const std::string& text) {
    size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

ProxySettings proxySettingsFromEnvironment(const char* httpProxy, const char* httpsProxy,
                                           const char* noProxy) {
    ProxySettings settings;
    std::optional<std::string> http = proxyAddress(httpProxy);
    std::optional<std::string> https = proxyAddress(httpsProxy);
    if (!http && !https) return settings;
    settings.enable = 1;
    std::string server;
    if (http) server = "http=" + *http;
    if (https) server += (server.empty() ? "" : ";") + ("https=" + *https);
    settings.server = server;
    if (noProxy && *noProxy) {
        std::string patterns;
        auto add = [&patterns](const std::string& pattern) {
            patterns += (patterns.empty() ? "" : ";") + pattern;
        };
        for (std::string entry : split(noProxy, ',')) {
            if (entry.empty() || entry.find('/') != std::string::npos) continue;
            // "[::1]:8080" and "host:8080": the port is dropped; an IPv6 literal never matches
            // an IPv4-only lookup anyway.
            if (size_t colon = entry.rfind(':');
                colon != std::string::npos && entry.find(':') == colon)
                entry.erase(colon);
            if (entry == "*") {
                add("*");
            } else if (entry[0] == '.') {
                add("*" + entry);
            } else {
                add(entry);
                add("*." + entry);
            }
        }
        if (!patterns.empty()) settings.override = patterns;
    }
    return settings;
}

ProxySettings readProxySettings() {
    ProxySettings settings;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        settings.enable = readEnable(key);
        settings.override = readString(key, "ProxyOverride");
        settings.server = readString(key, "ProxyServer");
        RegCloseKey(key);
    }
    if (settings.enable || settings.override || settings.server) return settings;
    return proxySettingsFromEnvironment(variable("http_proxy", "HTTP_PROXY"),
                                        variable("https_proxy", "HTTPS_PROXY"),
                                        variable("no_proxy", "NO_PROXY"));
}

bool proxyFor(const ProxySettings& settings, const std::string& host, int32_t port,
              ProxyEntry* proxy) {
    if (!settings.enable || *settings.enable == 0 || !settings.server) return false;
    if (settings.override) {
        for (const std::string& pattern : split(*settings.override, ';')) {
            if (!pattern.empty() && wildcardMatch(pattern, host)) return false;
        }
    }
    for (const std::string& entry : split(*settings.server, ';')) {
        size_t equals = entry.find('=');
        std::string scheme = equals == std::string::npos ? "" : trimmed(entry.substr(0, equals));
        std::string address =
            equals == std::string::npos ? entry : trimmed(entry.substr(equals + 1));
        ProxyEntry candidate;
        if (!hostAndPort(address, &candidate)) continue;
        if (equals != std::string::npos && !schemeServesPort(scheme, port)) continue;
        *proxy = candidate;
        return true;
    }
    return false;
}

bool lookupProxy(const std::string& host, int32_t port, ProxyEntry* proxy) {
    return proxyFor(readProxySettings(), host, port, proxy);
}

}  // namespace kvlink
