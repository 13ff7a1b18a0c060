/*
 * Turns the journal into bytes and back. A journal is kMark followed by frames, each made of a
 * 4-byte little-endian payload length, a CRC-32 of the payload, and then the payload. The first
 * frame carries the recording's identity (tag 'H'), the second the base image (tag 'B'), and each
 * later one a step record whose first byte is its RecordKind. Out appends fixed-width
 * little-endian values, and In reads them back from a borrowed string, throwing Malformed on any
 * overrun; ParseJournal turns that into a Damaged result with a problem text. A final record cut
 * short by a crash is dropped and flagged as tornTail instead of counting as damage.
 */
#include "session/journal_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <type_traits>

namespace journal {

namespace {

// Little-endian writer; values are copied byte for byte, so floats and
// doubles come back bit-identical.
class Out {
 public:
  // Bytes are reversed on big-endian hosts, so the file reads the same on any machine.
  template <typename T>
  void Put(T v) {
    static_assert(std::is_arithmetic_v<T>);
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
    bytes.append(reinterpret_cast<const char*>(b), sizeof(T));
  }
  // A u32 byte count, then the raw bytes with no terminator.
  void Text(const std::string& s) {
    Put<std::uint32_t>(static_cast<std::uint32_t>(s.size()));
    bytes += s;
  }
  // A u32 element count, then each value as four bytes.
  void Ints(const std::vector<std::int32_t>& v) {
    Put<std::uint32_t>(static_cast<std::uint32_t>(v.size()));
    for (std::int32_t x : v) Put(x);
  }
  std::string bytes;
};

// Every decoding helper that throws this is called only from inside ParseJournal's try block,
// where the message becomes Contents::problem.
struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class In {
 public:
  // The reader holds a reference, so the string must outlive it; ParseJournal keeps payload alive
  // for the reader's whole use.
  explicit In(const std::string& b) : b_(b) {}
  template <typename T>
  T Get() {
    // Every read checks the length first, so at_ never passes the end.
    Need(sizeof(T));
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, b_.data() + at_, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(raw, raw + sizeof(T));
    at_ += sizeof(T);
    T v;
    std::memcpy(&v, raw, sizeof(T));
    return v;
  }
  std::string Text() {
    const std::uint32_t n = Get<std::uint32_t>();
    // The length is checked against what is left before substr, so a corrupt length throws instead
    // of quietly reading fewer bytes.
    Need(n);
    std::string s = b_.substr(at_, n);
    at_ += n;
    return s;
  }
  std::vector<std::int32_t> Ints() {
    const std::uint32_t n = Get<std::uint32_t>();
    // The check comes before the vector is sized, so a huge count in a short payload throws
    // instead of allocating. The size_t cast keeps n*4 from wrapping; for example, n=3 needs 12
    // bytes.
    Need(static_cast<std::size_t>(n) * 4);
    std::vector<std::int32_t> v(n);
    for (std::int32_t& x : v) x = Get<std::int32_t>();
    return v;
  }
  // ParseJournal requires this after each payload, so trailing bytes count as damage.
  bool Done() const { return at_ == b_.size(); }

 private:
  void Need(std::size_t n) const {
    // Written as a comparison with the remainder so it cannot overflow. With 10 bytes and at_ at
    // 8, Need(4) sees 4 > 2 and throws.
    if (n > b_.size() - at_) throw Malformed("a record ends early");
  }
  const std::string& b_;
  std::size_t at_ = 0;
};

constexpr std::uint8_t kIdentityTag = 'H';
constexpr std::uint8_t kBaseTag = 'B';

// The field order here and in GetMeta must match exactly. children, thresholds, regions and params
// are written whole, whatever the counts say.
void PutMeta(Out& o, const history::SlotMeta& m) {
  o.Put<std::int32_t>(m.usage);
  o.Put<std::int32_t>(m.parent);
  o.Put<std::int32_t>(m.childCount);
  for (int c : m.children) o.Put<std::int32_t>(c);
  o.Text(m.name);
  o.Put<std::int32_t>(m.dataType);
  o.Put<std::int32_t>(m.handEdits);
  o.Put<std::int32_t>(m.filtered);
  o.Put<std::int32_t>(m.numThresh);
  for (int t : m.thresholds) o.Put<std::int32_t>(t);
  o.Put<std::int32_t>(m.numRegions);
  for (int r : m.regions) o.Put<std::int32_t>(r);
  for (int p : m.params) o.Put<std::int32_t>(p);
  o.Put(m.doubleThresh);
  o.Put(m.missingThresh);
  o.Put(m.y);
  o.Put(m.gain);
  o.Put(m.offset);
  o.Put<std::int32_t>(m.threshLock);
}

history::SlotMeta GetMeta(In& in) {
  history::SlotMeta m;
  m.usage = in.Get<std::int32_t>();
  m.parent = in.Get<std::int32_t>();
  m.childCount = in.Get<std::int32_t>();
  for (int& c : m.children) c = in.Get<std::int32_t>();
  m.name = in.Text();
  m.dataType = in.Get<std::int32_t>();
  m.handEdits = in.Get<std::int32_t>();
  m.filtered = in.Get<std::int32_t>();
  m.numThresh = in.Get<std::int32_t>();
  for (int& t : m.thresholds) t = in.Get<std::int32_t>();
  m.numRegions = in.Get<std::int32_t>();
  for (int& r : m.regions) r = in.Get<std::int32_t>();
  for (int& p : m.params) p = in.Get<std::int32_t>();
  m.doubleThresh = in.Get<float>();
  m.missingThresh = in.Get<float>();
  m.y = in.Get<double>();
  m.gain = in.Get<double>();
  m.offset = in.Get<double>();
  m.threshLock = in.Get<std::int32_t>();
  // Counts and slot numbers index fixed arrays when the image is applied: a
  // journal that breaks a limit is refused, never applied.
  auto slotOrNone = [](int s) { return s >= -1 && s < kMaxSlots; };
  // The limits are at most 4 children, 3 thresholds and 4 regions; for example, numThresh 4 is
  // refused.
  if (m.childCount < 0 || m.childCount > 4 || m.numThresh < 0 || m.numThresh > 3 || m.numRegions < 0 ||
      m.numRegions > 4)
    throw Malformed("a record gives a channel more children, thresholds or regions than it can have");
  // Here -1 is accepted as meaning no link.
  if (!slotOrNone(m.parent) || !std::all_of(m.children.begin(), m.children.end(), slotOrNone))
    throw Malformed("a record links a channel to one that does not exist");
  return m;
}

int Slot(In& in) {
  const std::int32_t s = in.Get<std::int32_t>();
  // Unlike a link, a slot named by a change must be a real one, so -1 is refused.
  if (s < 0 || s >= kMaxSlots) throw Malformed("a record names a slot that does not exist");
  return s;
}

// Reads what EncodeStep wrote after its kind byte, which ParseJournal has already taken as the
// tag.
history::Step GetStep(In& in) {
  history::Step step;
  step.time = in.Get<std::int64_t>();
  step.label = in.Text();
  step.extraction = in.Get<std::uint8_t>() != 0;
  const std::uint32_t metas = in.Get<std::uint32_t>();
  for (std::uint32_t i = 0; i < metas; ++i) {
    history::MetaChange m;
    m.slot = Slot(in);
    m.before = GetMeta(in);
    m.after = GetMeta(in);
    step.meta.push_back(std::move(m));
  }
  const std::uint32_t arrays = in.Get<std::uint32_t>();
  for (std::uint32_t i = 0; i < arrays; ++i) {
    history::ArrayChange a;
    a.slot = Slot(in);
    a.array = in.Get<std::int32_t>();
    // The array index is checked, so applying the change cannot index past the slot's arrays.
    if (a.array < 0 || a.array >= history::kNumArrays) throw Malformed("a record names an unknown array");
    a.prefix = in.Get<std::int32_t>();
    a.before = in.Ints();
    a.after = in.Ints();
    step.arrays.push_back(std::move(a));
  }
  step.extractionChanged = in.Get<std::uint8_t>() != 0;
  // extractionBefore and extractionAfter are fixed-size arrays, read whole just as EncodeStep
  // writes them.
  for (int& v : step.extractionBefore) v = in.Get<std::int32_t>();
  for (int& v : step.extractionAfter) v = in.Get<std::int32_t>();
  return step;
}

// Assembles four little-endian bytes starting at at; the caller must make sure they exist. For
// example, the bytes 05 00 00 00 give 5.
std::uint32_t Read32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace

std::uint32_t Crc32(const std::string& bytes) {
  // The table is built once, on the first call; a function-local static is initialised
  // thread-safely in C++11 and later.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // The CRC starts from all ones, handles one byte per table lookup, and is inverted at the end.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : bytes) crc = table[(crc ^ ch) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The field order matches what ParseJournal reads for the first frame.
std::string EncodeIdentity(const Identity& id) {
  Out o;
  o.Put<std::uint8_t>(kIdentityTag);
  o.Text(id.name);
  o.Put<std::uint64_t>(id.size);
  o.Text(id.headHash);
  o.Put<std::int32_t>(id.samplesPerChan);
  o.Put<std::int32_t>(id.rawChannels);
  return o.bytes;
}

// Every slot is written, used or not, with its meta followed by its arrays, so the reader needs no
// counts beyond the fixed ones.
std::string EncodeBase(const history::Image& image) {
  Out o;
  o.Put<std::uint8_t>(kBaseTag);
  for (int s = 0; s < kMaxSlots; ++s) {
    PutMeta(o, image.meta[static_cast<std::size_t>(s)]);
    for (const auto& a : image.arrays[static_cast<std::size_t>(s)]) o.Ints(a);
  }
  for (int v : image.extraction) o.Put<std::int32_t>(v);
  return o.bytes;
}

// The kind byte goes first, so ParseJournal can check it before decoding the rest.
std::string EncodeStep(RecordKind kind, const history::Step& step) {
  Out o;
  o.Put<std::uint8_t>(static_cast<std::uint8_t>(kind));
  o.Put<std::int64_t>(step.time);
  o.Text(step.label);
  o.Put<std::uint8_t>(step.extraction ? 1 : 0);
  o.Put<std::uint32_t>(static_cast<std::uint32_t>(step.meta.size()));
  for (const history::MetaChange& m : step.meta) {
    o.Put<std::int32_t>(m.slot);
    PutMeta(o, m.before);
    PutMeta(o, m.after);
  }
  o.Put<std::uint32_t>(static_cast<std::uint32_t>(step.arrays.size()));
  for (const history::ArrayChange& a : step.arrays) {
    o.Put<std::int32_t>(a.slot);
    o.Put<std::int32_t>(a.array);
    o.Put<std::int32_t>(a.prefix);
    o.Ints(a.before);
    o.Ints(a.after);
  }
  o.Put<std::uint8_t>(step.extractionChanged ? 1 : 0);
  for (int v : step.extractionBefore) o.Put<std::int32_t>(v);
  for (int v : step.extractionAfter) o.Put<std::int32_t>(v);
  return o.bytes;
}

// An 8-byte header goes before the payload: a 5-byte payload frames to 13 bytes, with 5 in the
// length field.
std::string Frame(const std::string& payload) {
  Out o;
  o.Put<std::uint32_t>(static_cast<std::uint32_t>(payload.size()));
  o.Put<std::uint32_t>(Crc32(payload));
  return o.bytes + payload;
}

Contents ParseJournal(const std::string& bytes) {
  Contents c;
  // The result stays Damaged until the whole file has been walked.
  c.status = ReadStatus::Damaged;
  if (bytes.size() < kMarkSize || bytes.compare(0, kMarkSize, kMark, kMarkSize) != 0) {
    c.problem = "it is not a journal of hand corrections";
    return c;
  }
  std::size_t at = kMarkSize;
  int index = 0;
  try {
    while (at < bytes.size()) {
      // last is true when this frame reaches or passes the end of the file. For example, with 100
      // bytes, at 80 and length 12, 100-80-8 = 12 ≤ 12, so it is the last frame.
      const bool last = bytes.size() - at < 8 || bytes.size() - at - 8 <= Read32(bytes, at);
      // With fewer than 8 bytes left, or a length that runs past the end, nothing after this point
      // can be read.
      if (bytes.size() - at < 8 || Read32(bytes, at) > bytes.size() - at - 8) {
        // Cut short: the normal end of a crash, unless the journal's start is missing.
        if (index < 2) throw Malformed("its start is incomplete");
        c.tornTail = true;
        break;
      }
      const std::uint32_t length = Read32(bytes, at);
      const std::string payload = bytes.substr(at + 8, length);
      // The payload is checked before any of it is decoded.
      if (Crc32(payload) != Read32(bytes, at + 4)) {
        // A last record written in part; anywhere else the file was damaged.
        if (last && index >= 2) {
          c.tornTail = true;
          break;
        }
        throw Malformed("a record does not match its checksum");
      }
      In in(payload);
      const std::uint8_t tag = in.Get<std::uint8_t>();
      // Frame 0 must be the identity and frame 1 the base; any later frame is a step.
      if (index == 0) {
        if (tag != kIdentityTag) throw Malformed("it does not start with the recording's name");
        c.identity.name = in.Text();
        c.identity.size = in.Get<std::uint64_t>();
        c.identity.headHash = in.Text();
        c.identity.samplesPerChan = in.Get<std::int32_t>();
        c.identity.rawChannels = in.Get<std::int32_t>();
      } else if (index == 1) {
        if (tag != kBaseTag) throw Malformed("the spikes and bursts it starts from are missing");
        for (int s = 0; s < kMaxSlots; ++s) {
          c.base.meta[static_cast<std::size_t>(s)] = GetMeta(in);
          for (auto& a : c.base.arrays[static_cast<std::size_t>(s)]) a = in.Ints();
        }
        for (int& v : c.base.extraction) v = in.Get<std::int32_t>();
      } else {
        if (tag != 'S' && tag != 'U' && tag != 'R') throw Malformed("a record of an unknown kind");
        StepRecord r;
        // The tag doubles as the RecordKind value.
        r.kind = static_cast<RecordKind>(tag);
        r.step = GetStep(in);
        c.steps.push_back(std::move(r));
      }
      if (!in.Done()) throw Malformed("a record holds more than it should");
      at += 8 + length;
      // completeBytes marks the end of the last whole frame; OfferRecovery cuts the file there
      // before appending.
      c.completeBytes = at;
      ++index;
    }
    // A file holding only the mark, or only the mark and the identity, is damaged.
    if (index < 2) throw Malformed("its start is incomplete");
  } catch (const Malformed& e) {
    c.problem = e.what();
    // Partial steps are never handed back with a Damaged result.
    c.steps.clear();
    return c;
  } catch (const std::bad_alloc&) {
    c.problem = "it is too large to read";
    c.steps.clear();
    return c;
  }
  c.status = ReadStatus::Ok;
  return c;
}

Contents ReadJournal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives back a default Contents.
  if (!in) return Contents{};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // bad() flags a read error partway through; reaching the normal end of the file does not set it.
  if (in.bad()) {
    Contents c;
    c.status = ReadStatus::Damaged;
    c.problem = "it cannot be read";
    return c;
  }
  return ParseJournal(bytes);
}

}  // namespace journal
