#pragma once
// Sets an environment variable (removes it, for nullptr) for the life of the
// object, and puts the earlier value back after. A change of TZ is passed on
// to the C library with tzset(), which is what makes it take effect.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace testing_support {

class EnvSetting {
public:
    EnvSetting(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        apply(value);
    }
    ~EnvSetting() { apply(old_ ? old_->c_str() : nullptr); }
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    void apply(const char* value)
    {
        if (value)
            setenv(name_.c_str(), value, 1);
        else
            unsetenv(name_.c_str());
        if (name_ == "TZ")
            tzset();
    }
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace testing_support
