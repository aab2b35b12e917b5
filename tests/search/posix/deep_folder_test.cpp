// A folder tree far deeper than any real one must not end a search, by
// running out of stack (hosts search on threads with small stacks) or by
// building every ancestor's path.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "base/utf_text.h"
#include "engine/core/index_install.h"
#include "engine/core/engine_state.h"
#include "engine/core/index_views.h"
#include "include/kestrion.h"

namespace {

struct Searched {
    std::string json;
};

void* searchDeep(void* out) {
    char* json = zent_search_files_json("leaf", nullptr, 0, UINT64_MAX, INT64_MIN, INT64_MAX, 10, false, 0);
    static_cast<Searched*>(out)->json = json == nullptr ? "" : json;
    zent_free_string(json);
    return nullptr;
}

TEST(DeepFolders, SearchOnASmallStackReadsEveryLevel) {
    std::u16string path = u"C:";
    for (int level = 0; level < 30000; ++level) path += u"\\d";
    FileRecord record;
    record.fileReference = 1;
    record.path = path + u"\\leaf.txt";
    record.extension = u"txt";
    {
        IndexWriteView index(engineState());
        installRecords(*index, {record});
        engineState().indexReady = true;
    }
    // 256 KiB: a few thousand frames of a recursive walk up the tree.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    Searched searched;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, searchDeep, &searched), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_NE(searched.json.find("leaf.txt"), std::string::npos);
    {
        IndexWriteView index(engineState());
        installRecords(*index, {});
        engineState().indexReady = false;
    }
}

}  // namespace
