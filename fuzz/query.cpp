// Parsing and scoring arbitrary query lines against arbitrary names: no
// crash and no hang, and regex shortcuts that change no answer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_categories.h"
#include "base/path_text.h"
#include "base/utf_text.h"
#include "engine/search/name_matching.h"
#include "engine/search/query_parser.h"
#include "engine/search/record_terms.h"
#include "engine/search/regex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // First line: the query; the rest: a path to score against it.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t newline = bytes.find('\n');
    const std::u16string query = utf8ToWide(bytes.substr(0, newline));
    std::u16string path = newline == std::string_view::npos ? u"C:\\Users\\bob\\report.pdf"
                                                            : utf8ToWide(bytes.substr(newline + 1));

    const SearchQuery parsed = parseQuery(query);
    const uint64_t bytesSeen = size * 1000003ull;
    ExtensionSet extensions = parsed.extensions;
    parseExtensionList(query, extensions);

    FileRecord record;
    record.path = path;
    record.extension = extensionOf(fileNameOf(path));
    record.category = classifyExtension(false, record.extension);
    CompiledRegexPtr expression;
    if (parsed.hasRegex) {
        expression = compileRegex(parsed.regexTerm);
        if (!expression) return 0;
    }
    scoreRecord(record, parsed, expression.get());
    if (expression) {
        // The record-level shortcuts must agree with the name, then the path.
        const std::u16string_view name = fileNameOf(path);
        const RegexPlace expected = regexSearch(name, *expression)   ? RegexPlace::Name
                                    : regexSearch(path, *expression) ? RegexPlace::Path
                                                                     : RegexPlace::None;
        if (regexPlace(path, path.size() - name.size(), *expression) != expected) std::abort();
    }
    record.isDirectory = true;
    scoreRecord(record, parsed, expression.get());

    const std::u16string_view name = fileNameOf(path);
    // The record terms: a|b choices, !terms, case: texts, sizes and times.
    bestAlternativeScore(name, path, path.size(), false, parsed, expression.get());
    std::vector<CompiledRegexPtr> excludedExpressions;
    for (const SearchQuery& excluded : parsed.excluded) {
        excludedExpressions.push_back(excluded.hasRegex ? compileRegex(excluded.regexTerm) : nullptr);
    }
    excludedBy(parsed.excluded, excludedExpressions, name, path, path.size(), false, record.extension);
    caseTextsPass(parsed.caseTexts, name, path);
    detailsPass(parsed.details, false, bytesSeen, static_cast<int64_t>(bytesSeen), -static_cast<int64_t>(bytesSeen));
    wildcardMatchWithCase(name, query);
    wildcardMatch(name, query);
    findIgnoreCase(path, query);
    splitTokens(path);
    boundedEditDistance(name, query, 3);
    return 0;
}
