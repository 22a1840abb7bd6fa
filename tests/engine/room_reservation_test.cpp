// Room changes after reserveRoom: hosts automate the room size (and every hall
// choice sets it), and the audio thread must not allocate for it. Once a model
// has been sized for its largest room, a room change keeps every array it has,
// and the model sounds exactly as one that was given that room directly.
#include "hallverb/earlyref.h"
#include "hallverb/fdnrev2.h"

#include "late_reverb_signals.h"

#include <gtest/gtest.h>

#include <vector>

using namespace hallverb;
using namespace latetest;

namespace {

// Every array the model's room decides the size of.
std::vector<const void*> roomArrays(const fdnrev2_f& model)
{
    const hallverb::fdnrev2_state& extended = model.extendedState();
    const hallverb::fdnrev_state& lines = model.networkState();
    std::vector<const void*> arrays;
    for (int k = 0; k < fdnrev_f::kLines; ++k) {
        arrays.push_back(lines.line[k].buffer);
        arrays.push_back(lines.loopAp[k].buffer);
    }
    for (int i = 0; i < fdnrev2_f::kDiffusers; ++i) {
        arrays.push_back(extended.diffL[i].buffer);
        arrays.push_back(extended.diffR[i].buffer);
    }
    return arrays;
}

std::vector<const void*> roomArrays(const earlyref_f& model)
{
    const hallverb::earlyref_state& r = model.reflectionState();
    return {r.tapLineL.buffer, r.tapLineR.buffer, r.gainL.get(),       r.gainR.get(),
            r.delayL.get(),    r.delayR.get(),    r.crossDelayL.buffer, r.crossDelayR.buffer};
}

// Room factors in an order that shrinks and grows, up to the largest.
const float kFactors[] = {0.4f, 0.168f, 0.8f, 0.55f, 0.2f, 0.79f, 0.8f};

template <class Model>
void expectRoomChangesInPlace(float rate, float largest)
{
    Model reserved;
    Model direct;
    for (Model* m : {&reserved, &direct}) {
        m->setSampleRate(rate);
        m->setRSFactor(0.168f);  // small, so the rate alone leaves no room to spare
    }
    reserved.reserveRoom(largest);
    EXPECT_EQ(reserved.getRSFactor(), 0.168f);

    const std::vector<const void*> arrays = roomArrays(reserved);
    std::uint32_t seed = 3;

    for (const float factor : kFactors) {
        SCOPED_TRACE(factor);
        reserved.setRSFactor(factor);
        direct.setRSFactor(factor);
        EXPECT_EQ(roomArrays(reserved), arrays) << "a room change within the reservation reallocated";

        const Stereo input = noise(static_cast<long>(rate * 0.05f), seed++);
        const Stereo a = process(reserved, input);
        const Stereo b = process(direct, input);
        ASSERT_EQ(a.left, b.left);
        ASSERT_EQ(a.right, b.right);
    }
}

}  // namespace

TEST(RoomReservation, LateReverbChangesRoomWithoutReallocating)
{
    expectRoomChangesInPlace<fdnrev2_f>(96000.0f, 0.8f);
}

TEST(RoomReservation, EarlyReflectionsChangeRoomWithoutReallocating)
{
    expectRoomChangesInPlace<earlyref_f>(96000.0f, 0.8f);
}

TEST(RoomReservation, NothingToReserveWhenTheRoomIsAlreadyLarger)
{
    fdnrev2_f model;
    model.setRSFactor(0.8f);
    const std::vector<const void*> arrays = roomArrays(model);
    model.reserveRoom(0.5f);
    EXPECT_EQ(model.getRSFactor(), 0.8f);
    EXPECT_EQ(roomArrays(model), arrays);
}
