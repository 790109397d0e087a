#pragma once
// Where an address in a page or style sheet leads inside a book, as the
// reader's browser resolves it against the file:// address of the file it
// stands in, and the candidates of a srcset.
#include <string>
#include <string_view>
#include <vector>

namespace bookcheck::detail {

struct Target {
    enum class Kind {
        Elsewhere, // a scheme ("http:", "mailto:", "data:") or a host ("//host"): no file of the book
        Self,      // the file itself: an empty address, "#fragment" or "?query" alone
        File,      // name: the stored name it leads to
        Root,      // an absolute path: the file system's root, outside the book; name: the path below it
        Above,     // ".." above the book's top folder
    };
    Kind kind = Kind::Elsewhere;
    std::string name; // '/' between folders; ends in '/' when the address names a folder
    bool hasFragment = false;
    std::string fragment; // after the '#', as written
};

// The address resolved against folder (the folder of the file it stands in
// inside the book: "" at the top, else ending in '/'), by the URL standard's
// rules for file addresses: blanks and control characters at either end and
// tabs and line breaks inside are dropped, '\' is '/', the query is dropped,
// the path is percent-decoded (to bytes, which is how names are stored)
// and "." and ".." parts are taken out; an empty part ("a//b") is skipped, as
// the file system does.
// The result goes into target, whose strings keep their room from call to
// call.
void resolve(std::string_view address, std::string_view folder, Target& target);

// Where the address in a written value starts: after the blanks it begins
// with.
std::size_t addressStart(std::string_view value);

// The addresses of a srcset value (the standard's "parse a srcset
// attribute": candidates split at commas, descriptors after a blank, commas
// inside parentheses of a descriptor kept), each with its offset in value.
struct SrcsetCandidate {
    std::string_view address;
    std::size_t offset;
};
std::vector<SrcsetCandidate> srcsetCandidates(std::string_view value);

} // namespace bookcheck::detail
