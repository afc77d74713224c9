#pragma once

#include <stdexcept>
#include <string>

namespace glide {

// Raised when stored or received JSON does not have the expected shape:
// not JSON at all, a required key missing, or a value of the wrong type.
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const std::string& what) : std::runtime_error(what) {}
};

// A network-level failure, named by the code the caller reacts to.
class URLError : public std::runtime_error {
public:
    enum Code { cannotParseResponse = -1017 };

    explicit URLError(Code code, const std::string& what = "cannot parse response")
        : std::runtime_error(what), m_code(code) {}
    Code code() const { return m_code; }

private:
    Code m_code;
};

} // namespace glide
