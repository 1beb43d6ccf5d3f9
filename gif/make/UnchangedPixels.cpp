#include "gif/make/UnchangedPixels.h"

#include <algorithm>
#include <array>
#include <optional>

#include "gif/Format.h"
#include "gif/make/EncodedSize.h"

namespace tarvo {

// The strings an LZW encoder has seen, as (prefix, value) pairs: just enough of the encoder to tell which
// choice continues a match. A string is its code; a single value v is the string LiteralBase + v.
class StringTable {
public:
    static constexpr std::uint64_t LiteralBase = MaxCodes;

    // Empties the table; the first code it gives is the one after an encoder's clear and end codes.
    void restart(int largestValue) {
        firstCode_ = next_ = (1 << codeSizeFor(std::min(largestValue, 255))) + 2;
        ++generation_;
    }

    // The code of the string prefix + value; -1 when the table does not hold it.
    std::int64_t find(std::uint64_t prefix, std::uint64_t value) const {
        const std::uint64_t key = keyOf(prefix, value);
        for (std::size_t slot = slotOf(key);; slot = (slot + 1) & SlotMask) {
            const Slot& entry = slots_[slot];
            if (entry.generation != generation_) return -1;
            if (entry.key == key) return entry.code;
        }
    }

    // Adds prefix + value; a full table starts again, as an encoder's clear code does, and says so.
    bool add(std::uint64_t prefix, std::uint64_t value) {
        const bool restarts = next_ == MaxCodes;
        if (restarts) {
            ++generation_;
            next_ = firstCode_;
        }
        const std::uint64_t key = keyOf(prefix, value);
        std::size_t slot = slotOf(key);
        while (slots_[slot].generation == generation_) slot = (slot + 1) & SlotMask;
        slots_[slot] = {key, generation_, next_};
        strings_[std::size_t(next_)] = {prefix, value};
        ++next_;
        return restarts;
    }

    // The values of a string, last first.
    template <typename Visit>
    void forEachValueBackwards(std::uint64_t code, Visit&& visit) const {
        while (code < LiteralBase) {
            const String& string = strings_[std::size_t(code)];
            visit(string.value);
            code = string.prefix;
        }
        visit(code - LiteralBase);
    }

private:
    static constexpr std::size_t SlotMask = 8191;
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t generation = 0;
        int code = 0;
    };
    struct String {
        std::uint64_t prefix = 0;
        std::uint64_t value = 0;
    };

    // Colour numbers stay below 2^24 (there are no more colours), so prefix and value never overlap.
    static std::uint64_t keyOf(std::uint64_t prefix, std::uint64_t value) { return prefix << 32 | value; }
    static std::size_t slotOf(std::uint64_t key) {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 51) & SlotMask;
    }

    std::vector<Slot> slots_ = std::vector<Slot>(SlotMask + 1);
    std::vector<String> strings_ = std::vector<String>(MaxCodes);
    std::uint32_t generation_ = 0;
    int firstCode_ = 0;
    int next_ = 0;
};

namespace {

constexpr std::uint32_t Transparent = 0xFFFFFFFE;
constexpr std::uint32_t NoColor = 0xFFFFFFFF;
constexpr std::uint32_t NoValue = 0xFFFFFFFC;

// The values a pixel may take: its colour when it changed, transparency when it must stay clear, either
// when it is unchanged. Transparency first: of two strings as long, the one through transparent pixels is
// taken.
struct Options {
    std::uint32_t color;  // NoColour when it must stay clear
    bool mayBeTransparent;

    std::array<std::uint32_t, 2> values() const {
        return {mayBeTransparent ? Transparent : NoValue, color != NoColor ? color : NoValue};
    }
    bool eitherWay() const { return mayBeTransparent && color != NoColor; }
    // The value when no string decides: the colour a run before it had, else transparency.
    std::uint32_t plainChoice(std::uint32_t last) const {
        if (color == NoColor) return Transparent;
        return mayBeTransparent && last != color ? Transparent : color;
    }
};

// The choices as values of the string table: colour numbers, and transparency after them.
struct Values {
    std::uint64_t transparent;
    std::uint64_t of(std::uint32_t choice) const { return choice == Transparent ? transparent : choice; }
    std::uint32_t choiceOf(std::uint64_t value) const {
        return value == transparent ? Transparent : static_cast<std::uint32_t>(value);
    }
};

struct Match {
    std::size_t length = 0;
    std::uint64_t code = 0;
};

// The longest string of the table that the pixels from a start can match, each pixel taking any of its
// values; the first pixel's value may be fixed. Every string is one node of the table's tree, so a search
// visits each at most once; it stops early after MaxVisits. Of two strings as long, the first found wins:
// the values of a pixel are tried in the order Options::values gives them.
template <typename OptionsAt>
class LongestMatch {
public:
    LongestMatch(const OptionsAt& optionsAt, std::size_t count, const StringTable& table, Values values)
        : optionsAt_(optionsAt), count_(count), table_(table), values_(values) {}

    Match from(std::size_t start, std::uint32_t first) {
        Match best;
        pending_.clear();
        const std::array<std::uint32_t, 2> starts = optionsAt_(start).values();
        // Each step's followers go on the stack in reverse, so that they are taken in order.
        for (auto value = starts.rbegin(); value != starts.rend(); ++value)
            if (*value != NoValue && (first == NoValue || *value == first))
                pending_.push_back({StringTable::LiteralBase + values_.of(*value), start + 1, 1});
        int visits = 0;
        while (!pending_.empty() && visits < MaxVisits) {
            Step step = pending_.back();
            pending_.pop_back();
            // Along the string while one value at most extends it; where both do, the second waits.
            for (;;) {
                ++visits;
                if (step.length > best.length) best = {step.length, step.code};
                if (step.next >= count_ || visits >= MaxVisits) break;
                const std::array<std::uint32_t, 2> values = optionsAt_(step.next).values();
                std::int64_t children[2] = {-1, -1};
                for (int k = 0; k < 2; ++k)
                    if (values[k] != NoValue) children[k] = table_.find(step.code, values_.of(values[k]));
                if (children[0] >= 0 && children[1] >= 0)
                    pending_.push_back({std::uint64_t(children[1]), step.next + 1, step.length + 1});
                const std::int64_t child = children[0] >= 0 ? children[0] : children[1];
                if (child < 0) break;
                step = {std::uint64_t(child), step.next + 1, step.length + 1};
            }
        }
        return best;
    }

private:
    static constexpr int MaxVisits = 4096;

    // A string of the table matched so far, and the pixel that would extend it.
    struct Step {
        std::uint64_t code;
        std::size_t next;
        std::size_t length;
    };

    const OptionsAt& optionsAt_;
    std::size_t count_;
    const StringTable& table_;
    Values values_;
    std::vector<Step> pending_;
};

}  // namespace

void ColorNumbers::restart() {
    ++generation_;
    count_ = 0;
}

std::uint32_t ColorNumbers::numberOf(ScreenPixel color) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = (color * 0x9E3779B1u) >> 8 & mask;; slot = (slot + 1) & mask) {
        Slot& entry = slots_[slot];
        if (entry.generation == generation_) {
            if (entry.color == color) return entry.number;
            continue;
        }
        entry = {color, count_, generation_};
        // At most half full, so that probes stay short.
        if (++count_ * 2 > slots_.size()) grow();
        return count_ - 1;
    }
}

void ColorNumbers::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& entry : old) {
        if (entry.generation != generation_) continue;
        std::size_t slot = (entry.color * 0x9E3779B1u) >> 8 & mask;
        while (slots_[slot].generation == generation_) slot = (slot + 1) & mask;
        slots_[slot] = entry;
    }
}

UnchangedPixelFiller::UnchangedPixelFiller() : table_(std::make_unique<StringTable>()) {}

UnchangedPixelFiller::~UnchangedPixelFiller() = default;

void UnchangedPixelFiller::startPlan(const FramePlan& plan) {
    plan_ = &plan;
    pixelCount_ = plan.pixelCount();
    choiceCount_ = 0;
    numberOf_.restart();
    colors_.clear();
    forEachPixel([&](Choice number, bool unchanged) { choiceCount_ += (number != NoColor && unchanged) ? 1 : 0; });
}

template <typename Visit>
void UnchangedPixelFiller::forEachPixel(Visit visit) {
    const TRect& area = plan_->area();
    const auto width = std::size_t(area.width());
    wantedRow_.resize(width);
    unchangedRow_.resize(width);
    // Neighbours mostly share a colour: the table is asked only when it changes.
    ScreenPixel lastColor = ClearPixel;
    Choice lastNumber = NoColor;
    for (int y = area.top; y < area.bottom; ++y) {
        plan_->readRow(y, wantedRow_.data(), unchangedRow_.data());
        for (std::size_t x = 0; x < width; ++x) {
            const ScreenPixel color = wantedRow_[x];
            if (color != lastColor) {
                lastColor = color;
                if (color == ClearPixel) {
                    lastNumber = NoColor;
                } else {
                    lastNumber = numberOf_.numberOf(color);
                    if (lastNumber == colors_.size()) colors_.push_back(color);
                }
            }
            visit(lastNumber, unchangedRow_[x] != 0);
        }
    }
}

namespace {
// Where a pixel's options are held as one word: the number of its colour, with this bit when it is
// unchanged (colour numbers stay below 2^24), or NoColour where it must stay clear.
constexpr std::uint32_t UnchangedBit = 0x80000000;

// The options of each pixel of a plan, from the words that hold them.
struct PlanOptions {
    const std::vector<std::uint32_t>& words;
    Options operator()(std::size_t i) const {
        const std::uint32_t word = words[i];
        if (word == NoColor) return {NoColor, true};
        return {word & ~UnchangedBit, (word & UnchangedBit) != 0};
    }
};
}  // namespace

auto UnchangedPixelFiller::simpleChoices(bool transparent) {
    return [this, transparent](auto&& visit) {
        forEachPixel([&](Choice number, bool unchanged) {
            visit(number == NoColor || (transparent && unchanged) ? Transparent : number);
        });
    };
}

void UnchangedPixelFiller::loadOptions() {
    choices_.resize(pixelCount_);
    std::size_t i = 0;
    forEachPixel([&](Choice number, bool unchanged) {
        choices_[i++] = number == NoColor || !unchanged ? number : number | UnchangedBit;
    });
}

bool UnchangedPixelFiller::fill(UnchangedFill fill, CodedFrame& coded) {
    const auto fromChoices = [this](auto&& visit) {
        for (const Choice choice : choices_) visit(choice);
    };
    switch (fill) {
        case UnchangedFill::opaque: return code(simpleChoices(false), coded);
        case UnchangedFill::transparent: return code(simpleChoices(true), coded);
        case UnchangedFill::continueStrings:
            loadOptions();
            chooseByContinuing();
            break;
        case UnchangedFill::longestStrings:
            loadOptions();
            chooseByLongest();
            break;
    }
    return code(fromChoices, coded);
}

// Greedy LZW matching in which each pixel that may go either way takes the value the current string
// continues with (the value before it when both do); where neither does, its plain choice.
// Each pixel's options are read before its choice takes their place.
void UnchangedPixelFiller::chooseByContinuing() {
    const PlanOptions optionsAt{choices_};
    const Values values{colors_.size()};
    table_->restart(static_cast<int>(colors_.size()));
    std::uint64_t prefix = 0;
    std::uint32_t last = Transparent;
    for (std::size_t i = 0; i < pixelCount_; ++i) {
        const Options options = optionsAt(i);
        std::uint32_t choice = options.plainChoice(last);
        if (i == 0) {
            prefix = StringTable::LiteralBase + values.of(choice);
            choices_[i] = last = choice;
            continue;
        }
        std::int64_t code = -1;
        for (const std::uint32_t value : options.values()) {
            if (value == NoValue) continue;
            const std::int64_t found = table_->find(prefix, values.of(value));
            if (found >= 0 && (code < 0 || value == last)) {
                code = found;
                choice = value;
            }
        }
        if (code >= 0) {
            prefix = std::uint64_t(code);
        } else {
            table_->add(prefix, values.of(choice));
            prefix = StringTable::LiteralBase + values.of(choice);
        }
        choices_[i] = last = choice;
    }
}

// Greedy LZW parsing in which the pixels that may go either way take the values that make the string they
// are in longest, and each string starts with the value that lets it run longest. The choices take the place
// of the options of the pixels a string covers once it is parsed; a search reads only pixels after it.
void UnchangedPixelFiller::chooseByLongest() {
    const PlanOptions optionsAt{choices_};
    const Values values{colors_.size()};
    const std::size_t count = pixelCount_;
    table_->restart(static_cast<int>(colors_.size()));
    LongestMatch<PlanOptions> longest(optionsAt, count, *table_, values);
    Match match = longest.from(0, NoValue);
    std::size_t i = 0;
    for (;;) {
        std::size_t at = i + match.length;
        table_->forEachValueBackwards(match.code,
                                      [&](std::uint64_t value) { choices_[--at] = values.choiceOf(value); });
        i += match.length;
        if (i >= count) break;
        const Options options = optionsAt(i);
        std::uint32_t first = options.plainChoice(choices_[i - 1]);
        std::optional<Match> next;
        if (options.eitherWay()) {
            const Match asColor = longest.from(i, options.color);
            const Match asTransparent = longest.from(i, Transparent);
            if (asColor.length != asTransparent.length)
                first = asColor.length > asTransparent.length ? options.color : Transparent;
            next = first == Transparent ? asTransparent : asColor;
        }
        // The string added extends the last one: only a search from the value that one began with can
        // reach it. A table that started again holds none of the strings found before.
        const std::uint32_t lastBegan = choices_[i - match.length];
        const bool restarted = table_->add(match.code, values.of(first));
        match = next && !restarted && lastBegan != first ? *next : longest.from(i, first);
    }
}

// The choices as indices: colours numbered in the order they first appear, transparency after them.
template <typename ForEachChoice>
bool UnchangedPixelFiller::code(ForEachChoice forEachChoice, CodedFrame& coded) {
    coded.colors.clear();
    coded.transparent = false;
    indexOf_.assign(colors_.size(), -1);
    bool fits = true;
    forEachChoice([&](Choice choice) {
        if (choice == Transparent) {
            coded.transparent = true;
        } else if (fits && indexOf_[choice] < 0) {
            fits = coded.colors.size() < 256;
            if (!fits) return;
            indexOf_[choice] = static_cast<int>(coded.colors.size());
            coded.colors.push_back(colors_[choice]);
        }
    });
    if (!fits || coded.valueCount() > 256) return false;
    const auto transparentIndex = static_cast<std::uint8_t>(coded.colors.size() & 0xFF);
    coded.indices.resize(pixelCount_);
    std::uint8_t* index = coded.indices.data();
    forEachChoice([&](Choice choice) {
        *index++ = choice == Transparent ? transparentIndex : static_cast<std::uint8_t>(indexOf_[choice]);
    });
    return true;
}

}  // namespace tarvo
