// Registries, palettes and the screen depth are reached from worker threads as well as the main thread.
// These cases run under ThreadSanitizer in CI; a missing lock shows up there as a reported race.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Palette.h"
#include "platform/graphics/PictureFormats.h"
#include "platform/graphics/Screen.h"

namespace tarvo {
namespace {

// ThreadCount also sizes the list of spellings in the first case. That list has four entries, so
// the two must change together.
constexpr int ThreadCount = 4;
constexpr int RoundsPerThread = 200;

// Runs the body once on each thread, passing an index from 0 to 3. Each thread gets its own copy
// of the body. The vector of jthreads joins them all when it goes out of scope, so a caller may
// read what the threads wrote, without a lock, as soon as this returns.
template <typename Body>
void runOnThreads(Body body) {
    std::vector<std::jthread> threads;
    for (int index = 0; index < ThreadCount; ++index) {
        threads.emplace_back(body, index);
    }
}

TEST(GraphicsConcurrency, ClipboardFormatNameGetsOneNumberWhicheverThreadAsks) {
    const std::array<std::string, ThreadCount> spellings{"Tarvo Shared Clip", "TARVO SHARED CLIP", "tarvo shared clip",
                                                         "Tarvo SHARED clip"};
    // Each thread appends only to the vector at its own index, so the test adds no race to the
    // ones it looks for.
    std::array<std::vector<unsigned>, ThreadCount> numbers;
    runOnThreads([&](int index) {
        for (int round = 0; round < RoundsPerThread; ++round) {
            numbers[index].push_back(registerClipboardFormat(spellings[index]));
            // Each thread also registers a name of its own, which must get a number of its own.
            numbers[index].push_back(registerClipboardFormat("Tarvo Own Clip " + std::to_string(index)));
        }
    });

    const unsigned shared = numbers[0].front();
    std::vector<unsigned> own;
    for (int index = 0; index < ThreadCount; ++index) {
        own.push_back(numbers[index][1]);
        // Shared and own numbers alternate, which gives 400 entries a thread after 200 rounds:
        // even positions hold the shared name's number, odd ones the thread's own.
        for (std::size_t at = 0; at < numbers[index].size(); at += 2) {
            ASSERT_EQ(numbers[index][at], shared) << "thread " << index;
            ASSERT_EQ(numbers[index][at + 1], own.back()) << "thread " << index;
        }
    }
    // Sorting puts equal numbers side by side, which adjacent_find needs to see a duplicate.
    std::ranges::sort(own);
    EXPECT_EQ(std::ranges::adjacent_find(own), own.end()) << "two names shared a number";
    EXPECT_EQ(std::ranges::find(own, shared), own.end());
}

TEST(GraphicsConcurrency, FileFormatsRegisteredFromManyThreadsAreAllKept) {
    runOnThreads([](int index) {
        const std::string classKey = "TThreaded" + std::to_string(index);
        for (int round = 0; round < RoundsPerThread; ++round) {
            // Thread 2 in round 17 registers "t2x17", so no two calls use the same extension and
            // all 800 must be found afterwards.
            const std::string extension = "t" + std::to_string(index) + "x" + std::to_string(round);
            registerFileFormat(extension, "Threaded", classKey, nullptr);
            const unsigned format = registerClipboardFormat(classKey + " " + std::to_string(round));
            registerClipboardFormatReader(format, classKey, nullptr);
            ASSERT_EQ(clipboardFormatReader(format), classKey);
        }
    });

    for (int index = 0; index < ThreadCount; ++index) {
        const std::string classKey = "TThreaded" + std::to_string(index);
        for (int round = 0; round < RoundsPerThread; ++round) {
            // The lookup uses capital letters although the extensions were registered in small
            // ones, so it also relies on case being ignored.
            const TPictureFormat* format = findFileFormat("T" + std::to_string(index) + "X" + std::to_string(round));
            ASSERT_NE(format, nullptr) << classKey << " round " << round;
            EXPECT_EQ(format->classKey, classKey);
        }
    }
    runOnThreads([](int index) { unregisterGraphicClass("TThreaded" + std::to_string(index)); });
    EXPECT_EQ(findFileFormat("t0x0"), nullptr);
    // Asking for the name again yields the number it already has. Only the reader tied to that
    // number must be gone.
    EXPECT_EQ(clipboardFormatReader(registerClipboardFormat("TThreaded0 0")), "");
}

TEST(GraphicsConcurrency, PalettesMadeAndFreedOnManyThreadsAreAllCounted) {
    // Counts are compared with this starting value, as palettes made elsewhere may still be alive.
    const long atStart = TPalette::liveCount();
    runOnThreads([](int /*index*/) {
        std::vector<PalettePtr> kept;
        for (int round = 0; round < RoundsPerThread; ++round) {
            // The original dies at the end of each round while its copy lives until the thread's
            // body returns, so creation and deletion overlap across threads.
            auto palette = std::make_unique<TPalette>(std::vector<TPaletteEntry>(16));
            kept.push_back(palette->copy());
        }
    });
    EXPECT_EQ(TPalette::liveCount(), atStart);
}

// Frame bitmaps and their canvases are made and dropped on worker threads while the main thread has its
// own: every live canvas keeps a handle of its own, and a released one is forgotten.
TEST(GraphicsConcurrency, CanvasHandlesMadeAndReleasedOnManyThreadsStayApart) {
    constexpr int Kept = 50;
    std::array<std::vector<TDeviceContext>, ThreadCount> keptHandles;
    std::array<std::vector<TDeviceContext>, ThreadCount> releasedHandles;
    std::array<const TPalette*, ThreadCount> defaults{};
    std::barrier allKept(ThreadCount);
    runOnThreads([&](int index) {
        // Even threads make memory canvases and odd ones window canvases, so both kinds compete
        // for handles at once.
        const auto kind = index % 2 == 0 ? TCanvasKind::ckMemory : TCanvasKind::ckWindow;
        const auto type = index % 2 == 0 ? TObjectType::otMemDC : TObjectType::otDC;
        for (int round = 0; round < RoundsPerThread; ++round) {
            // The bitmap and its canvas die at the end of the round. The handle noted below must
            // then be unknown.
            TBitmap bitmap;
            bitmap.setSize(4, 4);
            TCanvas& canvas = bitmap.canvas();
            canvas.fillRect(TRect{0, 0, 2, 2});
            ASSERT_EQ(objectTypeOf(canvas.handle()), TObjectType::otMemDC);
            releasedHandles[index].push_back(canvas.handle());
        }
        // Despite its name this bitmap belongs to one thread. It is declared before the canvases
        // so that it outlives them.
        TBitmap shared;
        std::vector<std::unique_ptr<TCanvas>> kept;
        for (int count = 0; count < Kept; ++count) {
            kept.push_back(std::make_unique<TCanvas>(shared, kind));
            keptHandles[index].push_back(kept.back()->handle());
            ASSERT_EQ(objectTypeOf(kept.back()->handle()), type);
        }
        // Every thread must be given the same default palette object, hence the comparison of
        // addresses later.
        defaults[index] = defaultPalette();
        allKept.arrive_and_wait();  // every thread's canvases are alive at once here
    });

    std::vector<TDeviceContext> all;
    for (int index = 0; index < ThreadCount; ++index) {
        all.insert(all.end(), keptHandles[index].begin(), keptHandles[index].end());
        EXPECT_EQ(defaults[index], defaults[0]);
        for (const TDeviceContext handle : releasedHandles[index]) {
            EXPECT_EQ(objectTypeOf(handle), TObjectType::otNone);
        }
    }
    // The kept canvases were destroyed as each thread's body ended, so by now their handles must
    // be forgotten too.
    for (const TDeviceContext handle : all) {
        EXPECT_EQ(objectTypeOf(handle), TObjectType::otNone);
    }
    // Only the 200 kept handles are compared, because the barrier ensures that those were alive
    // together.
    std::ranges::sort(all);
    EXPECT_EQ(std::ranges::adjacent_find(all), all.end()) << "two live canvases shared a handle";
}

TEST(GraphicsConcurrency, ScreenDepthCanBeReadWhileTheProviderChanges) {
    {
        // The end of the enclosing block asks this thread to stop and joins it, so the final check
        // runs with no reader left.
        std::jthread reader([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                const int depth = screenColorDepth();
                // 24 comes from the provider, 8 from the override and 32 is the depth when neither
                // is set. Anything else would be a half-made change.
                ASSERT_TRUE(depth == 32 || depth == 8 || depth == 24) << depth;
            }
        });
        for (int round = 0; round < RoundsPerThread; ++round) {
            setScreenColorDepthProvider([] { return 24; });
            overrideScreenColorDepth(8);
            // Zero lifts the override, and the null provider after it brings back the default, so
            // each round ends where it began.
            overrideScreenColorDepth(0);
            setScreenColorDepthProvider(nullptr);
        }
    }
    EXPECT_EQ(screenColorDepth(), 32);
}

}  // namespace
}  // namespace tarvo
