/*
 * Finds the query parameters of a URL and uses them to mask secret values or to tell that a
 * password is present. SplitQuery records offsets instead of copies, so they must be read against
 * the same URL it split. Masking rebuilds the URL piece by piece, and the text outside the masked
 * values stays as it was.
 */
#include "web/UrlSecrets.h"

#include <vector>

#include "support/Secrets.h"

namespace {

// One "name=value" of the query, as offsets into the URL.
struct SQueryParam {
    size_t nBegin;
    size_t nEquals;  // == nEnd when the parameter has no "="
    size_t nEnd;
};

struct SQuery {
    size_t nBegin = std::string::npos;  // after the "?"; npos: no query
    size_t nEnd = std::string::npos;    // at the "#" or the end of the URL
    std::vector<SQueryParam> params;
};

SQuery SplitQuery(const std::string &url) {
    SQuery query;
    size_t mark = url.find('?');
    if (mark == std::string::npos) return query;
    query.nBegin = mark + 1;
    query.nEnd = url.find('#', mark);
    if (query.nEnd == std::string::npos) query.nEnd = url.size();
    // For "/p?a=1&b#f" the parameters are {3, 4, 6} and {7, 8, 8}. A trailing "&" adds an empty
    // parameter, which keeps it in the masked URL.
    for (size_t begin = query.nBegin;;) {
        size_t end = url.find('&', begin);
        if (end == std::string::npos || end > query.nEnd) end = query.nEnd;
        size_t equals = url.find('=', begin);
        if (equals == std::string::npos || equals > end) equals = end;
        query.params.push_back(SQueryParam{begin, equals, end});
        if (end == query.nEnd) break;
        begin = end + 1;
    }
    return query;
}

std::string NameOf(const std::string &url, const SQueryParam &param) {
    return url.substr(param.nBegin, param.nEquals - param.nBegin);
}

// Folds only the URL's letters, so `name` must be given in lower case. Both texts must end
// together: "password2" does not match "password".
bool NameIs(const std::string &url, const SQueryParam &param, const char *name) {
    size_t i = param.nBegin;
    for (; i < param.nEquals && *name; ++i, ++name) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != *name) return false;
    }
    return i == param.nEquals && !*name;
}

bool IsPassword(const std::string &url, const SQueryParam &param) {
    return NameIs(url, param, "password") || NameIs(url, param, "userpassword");
}

}  // namespace

std::string MaskUrlSecrets(const std::string &url) {
    SQuery query = SplitQuery(url);
    if (query.params.empty()) return url;
    std::string masked = url.substr(0, query.nBegin);
    for (const SQueryParam &param : query.params) {
        if (param.nBegin != query.nBegin) masked += '&';
        // Without an "=" there is no value to mask; with one, the copy runs through the "=" and
        // the mask replaces the rest.
        if (param.nEquals != param.nEnd && IsSecretName(NameOf(url, param))) {
            masked.append(url, param.nBegin, param.nEquals + 1 - param.nBegin);
            masked += kSecretMask;
        } else {
            masked.append(url, param.nBegin, param.nEnd - param.nBegin);
        }
    }
    masked.append(url, query.nEnd, std::string::npos);
    return masked;
}

bool UrlHoldsPassword(const std::string &url) {
    for (const SQueryParam &param : SplitQuery(url).params)
        if (IsPassword(url, param)) return true;
    return false;
}
