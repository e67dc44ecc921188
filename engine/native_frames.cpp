#include "engine/execution_plan.h"

// A plan's paths as x86-64 code made when the PROMs are compiled: each path is one
// straight function, with the arguments of its operations built in and the
// registers the frame uses most held in processor registers. Where the system
// gives no memory that may run (or on other processors), the plan has none and
// frames run threaded. The code is written to its memory first and only then made
// executable, never both at once.

#if defined(__x86_64__)

#include <xbyak/xbyak.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <type_traits>

namespace qvl
{
namespace
{
static_assert (std::is_standard_layout_v<Engine>, "the code reaches the record's members by offset");

constexpr int at (std::size_t offset) { return (int) offset; }

constexpr int baseCounterAt = at (offsetof (Engine, baseCounter));
constexpr int counterAt = at (offsetof (Engine, counter));
constexpr int adcLatchAt = at (offsetof (Engine, adcLatch));
constexpr int addressSumAt = at (offsetof (Engine, addressSum));
constexpr int busAt = at (offsetof (Engine, bus));
constexpr int operandAt = at (offsetof (Engine, addressOperand));
constexpr int zeroFlagAt = at (offsetof (Engine, zeroFlag));
constexpr int slideUpAt = at (offsetof (Engine, slideUp));
constexpr int clipFlagAt = at (offsetof (Engine, clipFlag));
constexpr int delayRamAt = at (offsetof (Engine, delayRam));
constexpr int heldAt = at (offsetof (Engine, sampleHold));
constexpr int latchesAt = at (offsetof (Engine, outputLatches));
constexpr int adcHoldAt = at (offsetof (Engine, adcHold));
constexpr int modeSourceAt = at (offsetof (Engine, modeSource));
constexpr int modeLatchAt = at (offsetof (Engine, modeLatch));
constexpr int autoSlideAt = at (offsetof (Engine, autoSlide));

constexpr int queueAt (int dac) { return at (offsetof (Engine, dacFifo) + (std::size_t) dac * sizeof (DacQueue)); }
constexpr int queueWordsAt (int dac) { return queueAt (dac) + at (offsetof (DacQueue, words)); }
constexpr int readsAt (int dac) { return queueAt (dac) + at (offsetof (DacQueue, readCount)); }
constexpr int writesAt (int dac) { return queueAt (dac) + at (offsetof (DacQueue, writeCount)); }

constexpr int wordSize = 2;

// The widths the instructions below give these members.
static_assert (sizeof (Engine) < (std::size_t { 1 } << 31), "offsets fit the instructions' 32-bit displacements");
static_assert (sizeof (Engine::baseCounter) == wordSize && sizeof (Engine::counter) == wordSize && sizeof (Engine::adcLatch) == wordSize
               && sizeof (Engine::addressSum) == wordSize && sizeof (Engine::bus) == wordSize && sizeof (Engine::addressOperand) == wordSize);
static_assert (sizeof (Engine::delayRam[0]) == wordSize && sizeof (Engine::sampleHold[0]) == wordSize
               && sizeof (Engine::outputLatches[0]) == wordSize && sizeof (DacQueue::words[0]) == wordSize);
static_assert (sizeof (Engine::zeroFlag) == 1 && sizeof (Engine::slideUp) == 1 && sizeof (Engine::clipFlag) == 1 && sizeof (Engine::autoSlide) == 1);
static_assert (sizeof (Engine::modeSource) == 4 && sizeof (Engine::modeLatch) == 4 && sizeof (DacQueue::readCount) == 4
               && sizeof (DacQueue::writeCount) == 4 && sizeof (Engine::adcHold) == 8);

/** The code of a plan's paths. Each path is a function of the record, the page in
    force and the reverb program's words (System V: rdi, rsi, rdx) that keeps the
    16-bit registers in the low halves of 32-bit ones; whatever lies above is never read. */
class FrameCode : public Xbyak::CodeGenerator
{
public:
    FrameCode() : Xbyak::CodeGenerator (4096, Xbyak::AutoGrow) {}

    /** Appends a path's function; returns where it starts in the code. */
    std::size_t addPath (const std::vector<PlanOp>& path)
    {
        const auto start = getSize();
        holder = { 0, 1, 2 };
        enter();

        for (const auto& op : path)
        {
            if (op.code == planEnd)
                break;

            for (const auto& part : partsOf (op))
                addOperation (part);
        }

        leave();
        return start;
    }

    /** Adds the constants the paths read and makes the code executable; it can no longer be written. */
    void finish()
    {
        align (8);
        L (fullScale);
        dq (std::bit_cast<std::uint64_t> (2048.0));
        L (lowestCode);
        dq (std::bit_cast<std::uint64_t> (-2048.0));
        L (half);
        dq (std::bit_cast<std::uint64_t> (0.5));
        readyRE();
    }

private:
    void enter()
    {
        for (const auto& saved : savedRegisters)
            push (saved);

        mov (reverb, rdx);
        movzx (reg (counter), word[engine + counterAt]);
        movzx (reg (bus), word[engine + busAt]);
        movzx (reg (operand), word[engine + operandAt]);
        movzx (sum, word[engine + addressSumAt]);
        mov (writes[0], dword[engine + writesAt (0)]);
        mov (writes[1], dword[engine + writesAt (1)]);
    }

    void leave()
    {
        mov (word[engine + counterAt], reg (counter).cvt16());
        mov (word[engine + busAt], reg (bus).cvt16());
        mov (word[engine + operandAt], reg (operand).cvt16());
        mov (word[engine + addressSumAt], sum.cvt16());
        mov (dword[engine + writesAt (0)], writes[0]);
        mov (dword[engine + writesAt (1)], writes[1]);

        for (auto saved = savedRegisters.rbegin(); saved != savedRegisters.rend(); ++saved)
            pop (*saved);

        ret();
    }

    // One line per single operation, as the threaded runner has them; a joined
    // operation arrives as its parts, and a whole round of windows as one.
    void addOperation (const PlanOp& op)
    {
        switch ((PlanCode) op.code)  // every code listed, so that a new one is not passed over
        {
            case planFrameCount:       inc (word[engine + baseCounterAt]); break;
            case planConvert:          convertHold(); break;
            case planBusCounter:       rename (bus, counter); break;
            case planBusPage:          movzx (fresh (bus), word[page + wordSize * op.a]); break;
            case planBusReverb:        movzx (fresh (bus), word[reverb + wordSize * op.a]); break;
            case planOperandBase:      movzx (fresh (operand), word[engine + baseCounterAt]); break;
            case planOperandCounter:   rename (operand, counter); break;
            case planPageWrite:        mov (word[page + wordSize * op.a], reg (bus).cvt16()); break;
            case planAddressClear:     xor_ (sum, sum); break;
            case planAddressAdd:       add (sum, reg (operand)); break;
            case planAddressAddIfAuto: addOperandIfAutoSlide(); break;
            case planZeroTest:         test (reg (counter).cvt16(), reg (counter).cvt16()); setz (byte[engine + zeroFlagAt]); break;
            case planLimitCompare:     limitCompare(); break;
            case planDramWrite:        dramWrite(); break;
            case planDramRead1:        dramRead (0); break;
            case planDramRead2:        dramRead (1); break;
            case planLatchWrite:       mov (word[engine + latchesAt + wordSize * op.a], reg (bus).cvt16()); break;
            case planWindow1:          window (0, op.a); break;
            case planWindow2:          window (1, op.a); break;
            case planCountLoad:        rename (counter, bus); break;
            case planCountLoadIfZero:  countLoadIfZero(); break;
            case planCountDown:        dec (own (counter)); break;
            case planSlideStep:        slideStep(); break;
            case planModeLatch:        mov (eax, dword[engine + modeSourceAt]); and_ (eax, 1); mov (dword[engine + modeLatchAt], eax); break;
            case planWindowSweep:      sweep (0); sweep (1); break;

            case planEnd:
            case planCodeCount:
            case planLatchedPageRead1:
            case planLatchedPageRead2:
            case planPageRead1:
            case planPageRead2:
            case planReverbRead1:
            case planReverbRead2:
            case planReadAtCounter1:
            case planReadAtCounter2:
            case planLoadPage:
            case planLatchPage:
            case planStoreCounter:
            case planWindowPair:       break;  // never here: the path's end, and operations that arrive as their parts
        }
    }

    // 12-bit converter, as the threaded runner's: the bounds first (NaN fails both,
    // so it clamps low), then the truncation, one less for a negative fraction.
    void convertHold()
    {
        Xbyak::Label high, low, done;
        movsd (xmm0, qword[engine + adcHoldAt]);
        mulsd (xmm0, qword[rip + fullScale]);
        addsd (xmm0, qword[rip + half]);
        comisd (xmm0, qword[rip + fullScale]);
        jae (high, T_NEAR);
        comisd (xmm0, qword[rip + lowestCode]);
        jb (low, T_NEAR);
        cvttsd2si (eax, xmm0);
        xorpd (xmm1, xmm1);
        cvtsi2sd (xmm1, eax);
        xor_ (ecx, ecx);
        comisd (xmm1, xmm0);
        seta (cl);
        sub (eax, ecx);
        mov (word[engine + adcLatchAt], ax);
        jmp (done, T_NEAR);
        L (high);
        mov (word[engine + adcLatchAt], 2047);
        mov (byte[engine + clipFlagAt], 1);
        jmp (done, T_NEAR);
        L (low);
        mov (word[engine + adcLatchAt], 0xF800);  // -2048
        mov (byte[engine + clipFlagAt], 1);
        L (done);
    }

    void addOperandIfAutoSlide()
    {
        Xbyak::Label skip;
        cmp (byte[engine + autoSlideAt], 0);
        je (skip, T_NEAR);
        add (sum, reg (operand));
        L (skip);
    }

    void countLoadIfZero()
    {
        if (holder[counter] == holder[bus])
            return;  // the counter already holds the bus word

        const auto counterNow = own (counter);
        cmp (byte[engine + zeroFlagAt], 0);
        cmovne (counterNow, reg (bus));
    }

    // Up at the lower limit, then down at the upper one, without branches.
    void limitCompare()
    {
        movzx (eax, reg (bus).cvt16());
        not_ (eax);
        movzx (eax, ax);
        shr (eax, 1);                    // the limit
        movsx (ecx, reg (counter).cvt16());
        mov (edx, eax);
        neg (edx);
        cmp (ecx, edx);
        setle (dl);                      // at or below the lower limit
        or_ (dl, byte[engine + slideUpAt]);
        cmp (ecx, eax);
        setl (al);                       // below the upper limit
        and_ (al, dl);
        mov (byte[engine + slideUpAt], al);
    }

    void slideStep()
    {
        Xbyak::Label skip;
        const auto counterNow = own (counter);  // before the branches: both ways must leave it in the same register
        cmp (byte[engine + autoSlideAt], 0);
        je (skip, T_NEAR);
        cmp (byte[engine + zeroFlagAt], 0);
        je (skip, T_NEAR);
        movzx (eax, byte[engine + slideUpAt]);
        lea (eax, ptr[rax + rax - 1]);   // +1 up, -1 down
        add (counterNow, eax);
        L (skip);
    }

    void dramAddressToEax()
    {
        lea (eax, ptr[sum.cvt64() + reg (operand).cvt64()]);
        movzx (eax, ax);                 // wraps at 0xFFFF
    }

    void dramWrite()
    {
        dramAddressToEax();
        movzx (ecx, word[engine + adcLatchAt]);
        mov (word[engine + rax * wordSize + delayRamAt], cx);
    }

    void dramRead (int dac)
    {
        dramAddressToEax();
        movzx (ecx, word[engine + rax * wordSize + delayRamAt]);
        mov (edx, writes[(std::size_t) dac]);
        and_ (edx, 15);
        mov (word[engine + rdx * wordSize + queueWordsAt (dac)], cx);
        inc (writes[(std::size_t) dac]);
    }

    // An empty queue leaves the held output as it was.
    void window (int dac, int channel)
    {
        Xbyak::Label skip;
        const auto reads = dword[engine + readsAt (dac)];
        mov (eax, reads);
        cmp (eax, writes[(std::size_t) dac]);
        je (skip, T_NEAR);
        and_ (eax, 15);
        movzx (ecx, word[engine + rax * wordSize + queueWordsAt (dac)]);
        mov (word[engine + heldAt + wordSize * (dac * 8 + channel)], cx);
        inc (reads);
        L (skip);
    }

    // Channels 0 to 7 in turn, each taking the next word while the queue has one.
    // A full round gathers its eight words and stores them at once: a wide read of
    // the queue words stored one by one just before would wait for those stores.
    void sweep (int dac)
    {
        Xbyak::Label partial, wrapping, gathered, next, done;
        const auto reads = dword[engine + readsAt (dac)];
        const int words = queueWordsAt (dac);
        const int held = heldAt + wordSize * dac * 8;

        mov (eax, writes[(std::size_t) dac]);
        sub (eax, reads);                // words waiting
        cmp (eax, 8);
        jb (partial, T_NEAR);

        mov (ecx, reads);
        and_ (ecx, 15);
        cmp (ecx, 8);
        ja (wrapping, T_NEAR);
        for (int channel = 0; channel < 8; ++channel)  // the eight slots in a row
            pinsrw (xmm0, ptr[engine + rcx * wordSize + words + wordSize * channel], channel);  // ptr: a word operand would add a second size prefix
        jmp (gathered, T_NEAR);

        L (wrapping);
        for (int channel = 0; channel < 8; ++channel)
        {
            lea (edx, ptr[rcx + channel]);
            and_ (edx, 15);
            pinsrw (xmm0, ptr[engine + rdx * wordSize + words], channel);
        }
        L (gathered);
        movdqu (ptr[engine + held], xmm0);
        add (reads, 8);
        jmp (done, T_NEAR);

        L (partial);
        test (eax, eax);
        jz (done, T_NEAR);
        xor_ (ecx, ecx);                 // the channel
        L (next);
        mov (edx, reads);
        and_ (edx, 15);
        movzx (edx, word[engine + rdx * wordSize + words]);
        mov (word[engine + rcx * wordSize + held], dx);
        inc (reads);
        inc (ecx);
        cmp (ecx, eax);
        jb (next, T_NEAR);
        L (done);
    }

    // The counter, the bus and the operand live in three processor registers. A
    // transfer between them (bus to counter, counter to operand) only renames: the
    // two then share a register until one is written. Three are enough: a value
    // written whole takes the register the other two leave free.
    enum Held : std::size_t { counter, bus, operand };
    const std::array<Xbyak::Reg32, 3> heldRegisters { r8d, r9d, r10d };
    std::array<std::size_t, 3> holder {};  // which of them holds each, in the code so far

    Xbyak::Reg32 reg (Held value) const { return heldRegisters[holder[value]]; }

    void rename (Held value, Held from) { holder[value] = holder[from]; }

    bool shared (Held value) const
    {
        return std::count (holder.begin(), holder.end(), holder[value]) > 1;
    }

    // A register no value is in. There is one whenever a value is shared: the
    // three then hold two registers at most. The search stops at the last.
    std::size_t freeRegister() const
    {
        std::size_t r = 0;

        while (r + 1 < heldRegisters.size() && std::find (holder.begin(), holder.end(), r) != holder.end())
            ++r;

        return r;
    }

    // A register of its own for a value about to be written whole.
    Xbyak::Reg32 fresh (Held value)
    {
        if (shared (value))
            holder[value] = freeRegister();

        return reg (value);
    }

    // A register of its own for a value about to be changed in place.
    Xbyak::Reg32 own (Held value)
    {
        if (shared (value))
        {
            const auto from = reg (value);
            holder[value] = freeRegister();
            mov (reg (value), from);
        }

        return reg (value);
    }

    // rax, rcx, rdx and xmm0-1 are scratch.
    const Xbyak::Reg64 engine = rdi, page = rsi, reverb = r14;
    const Xbyak::Reg32 sum = r11d;
    const std::array<Xbyak::Reg32, 2> writes { r12d, r13d };
    const std::array<Xbyak::Reg64, 3> savedRegisters { r12, r13, r14 };  // the callee's to keep
    Xbyak::Label fullScale, lowestCode, half;
};
} // namespace

class NativeFrames
{
public:
    explicit NativeFrames (const std::array<std::vector<PlanOp>, 4>& paths)
    {
        std::array<std::size_t, 4> starts {};

        for (std::size_t path = 0; path < paths.size(); ++path)
            starts[path] = code.addPath (paths[path]);

        code.finish();

        for (std::size_t path = 0; path < paths.size(); ++path)
            entries[path] = reinterpret_cast<Entry> (code.getCode<std::uint8_t*>() + starts[path]);
    }

    void run (Engine& engine, int path, const ReverbWords& reverb) const
    {
        entries[(std::size_t) path] (&engine, &pageWord (engine, 0), reverb.data());
    }

private:
    using Entry = void (*) (Engine*, std::int16_t* page, const std::uint16_t* reverbWords);
    FrameCode code;
    std::array<Entry, 4> entries {};
};

std::shared_ptr<const NativeFrames> compileNativeFrames (const std::array<std::vector<PlanOp>, 4>& paths)
{
    try
    {
        return std::make_shared<const NativeFrames> (paths);
    }
    catch (const std::exception&)  // no memory, or none that may run: frames run threaded
    {
        return nullptr;
    }
}

void runNative (Engine& engine, const NativeFrames& frames, int path, const ReverbWords& reverb)
{
    frames.run (engine, path, reverb);
}
} // namespace qvl

#else

namespace qvl
{
class NativeFrames
{
};

// Code is made for x86-64 only; elsewhere plans have none and frames run threaded.
std::shared_ptr<const NativeFrames> compileNativeFrames (const std::array<std::vector<PlanOp>, 4>&)
{
    return nullptr;
}

void runNative (Engine&, const NativeFrames&, int, const ReverbWords&) {}
} // namespace qvl

#endif
