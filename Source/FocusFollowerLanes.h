#pragma once

#include <algorithm>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/**
    The focus ducker's two peak followers (left and right key) side by side on
    SSE2 lanes [left, right, idle, idle].

    Each lane performs FocusFollower::process exactly: the same comparison
    picks the coefficient and the same products and sum move the envelope, so
    the envelopes and the peak come out bit for bit as the scalar followers
    give them. Both candidate steps, with the attack and with the release, are
    made and the comparison then picks one: the envelope's recursion waits on
    one product and one sum, not also on the comparison and the choice of
    coefficient. Each candidate is the follower's own step with that
    coefficient (1 - coef formed once, the same subtraction).

    Made from the followers' state at the start of a run; storeTo hands the
    envelopes back at its end.
*/
/** One peak follower step towards x with coefficient coef and its complement
    rest = 1 - coef: FocusFollower::process on one sample, and each candidate
    step of the lanes below. */
template <class V>
V followerStep (V coef, V rest, V envelope, V x) noexcept
{
    return coef * envelope + rest * x;
}

#if defined(__SSE2__)
template <class Follower>
class FocusFollowerLanes
{
public:
    FocusFollowerLanes (const Follower& left, const Follower& right) noexcept
        : attack (_mm_setr_ps (left.attackFactor, right.attackFactor, 0.0f, 0.0f)),
          release (_mm_setr_ps (left.releaseFactor, right.releaseFactor, 0.0f, 0.0f)),
          attackRest (_mm_sub_ps (_mm_set1_ps (1.0f), attack)),
          releaseRest (_mm_sub_ps (_mm_set1_ps (1.0f), release)),
          envelope (_mm_setr_ps (left.envelope, right.envelope, 0.0f, 0.0f))
    {
    }

    /** Both followers' step on |keyLeft| and |keyRight|; returns the larger
        envelope (0 if both are below it), as the scalar loop's
        max (max (0, left), right). */
    float stepPeak (const float* keyLeft, const float* keyRight) noexcept
    {
        const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto x = _mm_and_ps (_mm_unpacklo_ps (_mm_load_ss (keyLeft), _mm_load_ss (keyRight)), magnitude);
        const auto rising = _mm_cmpgt_ps (x, envelope);
        const auto attacked = followerStep (attack, attackRest, envelope, x);
        const auto released = followerStep (release, releaseRest, envelope, x);
        envelope = _mm_or_ps (_mm_and_ps (rising, attacked), _mm_andnot_ps (rising, released));

        auto peak = 0.0f;
        peak = std::max (peak, left());
        peak = std::max (peak, right());
        return peak;
    }

    void storeTo (Follower& leftFollower, Follower& rightFollower) const noexcept
    {
        leftFollower.envelope = left();
        rightFollower.envelope = right();
    }

private:
    float left() const noexcept  { return _mm_cvtss_f32 (envelope); }
    float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (envelope, envelope, _MM_SHUFFLE (1, 1, 1, 1))); }

    __m128 attack, release, attackRest, releaseRest;
    __m128 envelope;
};
#endif
