/*
 * Checks the image store of a thread: names are requested, queued once, taken from the queue, and
 * loaded, and each load moves the generation on. AssetStore::current() gives the calling thread's
 * own store, so exact queues and generations are checked inside on_new_thread, where the store
 * starts empty. On a shared thread they would depend on which tests ran before.
 */
#include "varnel_core/asset_store.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace varnel_core;
using varnel_text::PixelBuffer;

namespace {

// Runs `body` on a new thread, whose store nothing else has touched.
template <typename Body>
void on_new_thread(Body body) {
  std::thread thread(body);
  // Joining before returning keeps whatever the body captured by reference alive while it runs,
  // and finishes its checks within the test.
  thread.join();
}

}  // namespace

TEST(AssetStoreTest, EachThreadHasItsOwnStoreStartingEmptyAtGenerationZero) {
  AssetStore& mine = AssetStore::current();
  mine.load("asset_store_test/mine", std::make_shared<const PixelBuffer>(1, 1));
  mine.request("asset_store_test/wanted");
  // Only a lower bound, since other code may already have loaded images on this thread.
  EXPECT_GT(mine.generation(), 0u);
  on_new_thread([&] {
    AssetStore& theirs = AssetStore::current();
    EXPECT_NE(&theirs, &mine);
    EXPECT_EQ(&theirs, &AssetStore::current());
    EXPECT_EQ(theirs.generation(), 0u);
    EXPECT_TRUE(theirs.queue().empty());
    EXPECT_FALSE(theirs.is_requested("asset_store_test/wanted"));
    EXPECT_EQ(theirs.loaded("asset_store_test/mine"), nullptr);
  });
}

TEST(AssetStoreTest, QueuesEachNameOnceComparingBytes) {
  on_new_thread([] {
    AssetStore& store = AssetStore::current();
    // The length of 8 keeps the trailing zero byte, which makes this a name of its own. Built from
    // the literal alone, the view would stop at the zero and repeat the first name.
    const std::string_view kRequests[] = {"knob@2x", "knob@1x", "knob@2x", "Knob@2x", std::string_view("knob@2x\0", 8),
                                          "knob@1x", ""};
    for (std::string_view name : kRequests) store.request(name);
    const std::vector<std::string> expected = {"knob@2x", "knob@1x", "Knob@2x", std::string("knob@2x\0", 8), ""};
    EXPECT_EQ(store.queue(), expected);
    EXPECT_EQ(store.generation(), 0u);  // asking changes no image
  });
}

TEST(AssetStoreTest, TakenNamesStayRequestedAndAreNotQueuedAgain) {
  on_new_thread([] {
    AssetStore& store = AssetStore::current();
    store.request("a");
    store.request("b");
    // Taking empties the queue but not the record of what was requested, so the second request for
    // "a" adds nothing while "c" is queued.
    EXPECT_EQ(store.take_queue(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(store.queue().empty());
    store.request("a");
    store.request("c");
    EXPECT_EQ(store.queue(), (std::vector<std::string>{"c"}));
    EXPECT_TRUE(store.is_requested("a"));
  });
}

TEST(AssetStoreTest, LoadingMovesTheGenerationAndLoadedNamesAreNotRequested) {
  on_new_thread([] {
    AssetStore& store = AssetStore::current();
    const auto first = std::make_shared<const PixelBuffer>(2, 2);
    const auto second = std::make_shared<const PixelBuffer>(3, 3);
    store.load("face", first);
    EXPECT_EQ(store.generation(), 1u);
    EXPECT_EQ(store.loaded("face"), first);
    EXPECT_EQ(store.loaded("Face"), nullptr);
    store.load("face", second);  // a replacement is a change too
    EXPECT_EQ(store.generation(), 2u);
    EXPECT_EQ(store.loaded("face"), second);
    store.request("face");
    EXPECT_TRUE(store.queue().empty());
    EXPECT_FALSE(store.is_requested("face"));
  });
}
