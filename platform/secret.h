#pragma once
// Secrets in memory: a password should not linger in memory the program has given back.
// Every buffer that held one is overwritten with zeros before it is released.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Overwrites the whole buffer of `text`, up to its capacity, with zeros and empties it.
// The volatile writes are not optimised away. The buffer itself is kept.
template <class Char>
void wipe(std::basic_string<Char>& text) noexcept {
    text.resize(text.capacity());  // no reallocation: the whole buffer becomes the text
    volatile Char* chars = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        chars[i] = Char();
    }
    text.clear();
}

template <class T>
void wipe(std::vector<T>& items) noexcept {
    volatile T* p = items.data();
    for (std::size_t i = 0; i < items.size(); ++i) {
        p[i] = T();
    }
    items.clear();
}

// Wipes the texts it names when it goes out of scope, however the scope is left.
template <class Text>
class WipeOnExit {
public:
    explicit WipeOnExit(Text& text) : text_(text) {}
    ~WipeOnExit() { wipe(text_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    Text& text_;
};

// Wipes every text of an argument list when it goes out of scope.
class WipeArgsOnExit {
public:
    explicit WipeArgsOnExit(std::vector<std::string>& args) : args_(args) {}
    ~WipeArgsOnExit() {
        for (auto& a : args_) {
            wipe(a);
        }
    }
    WipeArgsOnExit(const WipeArgsOnExit&) = delete;
    WipeArgsOnExit& operator=(const WipeArgsOnExit&) = delete;

private:
    std::vector<std::string>& args_;
};

// A secret text (a password, as UTF-8) that wipes its memory when it goes, and whose
// copies and moves leave no unwiped bytes behind. Its buffer never grows in place: an
// append moves the text to a new buffer and wipes the old one.
template <class Char>
class BasicSecret {
public:
    using View = std::basic_string_view<Char>;

    BasicSecret() = default;
    explicit BasicSecret(View text) { text_.assign(text.data(), text.size()); }
    // From a C string, such as a literal: nothing to wipe at the source.
    BasicSecret(const Char* text) : BasicSecret(View(text)) {}  // NOLINT: as a literal reads
    BasicSecret(const BasicSecret& other) : BasicSecret(other.view()) {}
    BasicSecret(BasicSecret&& other) noexcept : text_(std::move(other.text_)) {
        wipe(other.text_);  // a short text is copied, not moved: clear what stayed behind
    }
    BasicSecret& operator=(const BasicSecret& other) {
        if (this != &other) {
            BasicSecret copy(other);
            swap(copy);
        }
        return *this;
    }
    BasicSecret& operator=(BasicSecret&& other) noexcept {
        if (this != &other) {
            wipe(text_);
            text_.swap(other.text_);
            wipe(other.text_);
        }
        return *this;
    }
    ~BasicSecret() { wipe(text_); }

    void append(View more) {
        std::basic_string<Char> grown;
        grown.reserve(text_.size() + more.size());
        grown.append(text_).append(more.data(), more.size());
        wipe(text_);
        text_.swap(grown);
    }
    void clear() noexcept { wipe(text_); }
    void swap(BasicSecret& other) noexcept { text_.swap(other.text_); }

    // For interfaces that take the standard string; copies made from it are the
    // receiver's to wipe.
    const std::basic_string<Char>& str() const noexcept { return text_; }
    View view() const noexcept { return text_; }
    operator View() const noexcept { return text_; }  // NOLINT: a text, read as one
    const Char* c_str() const noexcept { return text_.c_str(); }
    bool empty() const noexcept { return text_.empty(); }
    std::size_t size() const noexcept { return text_.size(); }

    friend bool operator==(const BasicSecret& a, View b) noexcept { return a.view() == b; }

private:
    std::basic_string<Char> text_;
};

using SecretString = BasicSecret<char>;
using SecretWString = BasicSecret<wchar_t>;

}  // namespace platform
