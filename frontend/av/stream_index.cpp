/*
 * Reads a stream's packets once and numbers its frames from them, so that a reader can seek to a
 * frame and tell which one a decoded picture is. Two numberings run side by side: positions in
 * decoding order, which index packets, and frame numbers in presentation order, which index
 * frames. build must come first, as the lookups rest on the tables it fills; it leaves the demuxer
 * at the end or at a read error, so the caller must seek before reading packets.
 * drop_leading_frames later renumbers the frames but leaves the decoding positions as they are.
 */
#include "frontend/av/stream_index.h"

#include <string.h>

#include <algorithm>

namespace av {

namespace {

// Containers whose stream index lists every sample up front, so that a file
// holding fewer packets than listed is known to be cut short.
bool lists_every_sample(const AVFormatContext* format) {
    // FFmpeg names this demuxer by a list of formats (mov,mp4,...), hence the search within the
    // name.
    return strstr(format->iformat->name, "mov") != nullptr;
}

}  // namespace

// A read error partway is no failure here: the packets before it are kept, damage says why, and
// the result is true, even with no packets at all.
bool StreamIndex::build(AVFormatContext* format, int stream, std::string& error) {
    packets.clear();
    damage.clear();
    bool read_error = false;
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        error = "out of memory";
        return false;
    }
    for (;;) {
        int r = av_read_frame(format, packet.get());
        if (r == AVERROR_EOF) break;
        if (r < 0) {
            damage = "the file cannot be read past this point (" + error_text(r) + ")";
            read_error = true;
            break;
        }
        if (packet->stream_index == stream) {
            PacketEntry e;
            e.pts = packet->pts;
            e.dts = packet->dts;
            e.pos = packet->pos;
            e.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            e.damaged = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
            e.discard = (packet->flags & AV_PKT_FLAG_DISCARD) != 0;
            if (e.damaged && damage.empty()) damage = "a packet is cut short or corrupt";
            packets.push_back(e);
        }
        av_packet_unref(packet.get());
    }
    int declared = 0;
    if (lists_every_sample(format)) declared = avformat_index_get_entries_count(format->streams[stream]);
    // Damage in the last packet counts as stopping short; a damaged packet with others after it
    // does not.
    bool stopped_early = read_error || (!packets.empty() && packets.back().damaged);
    if (declared > (int)packets.size()) {
        stopped_early = true;
        if (damage.empty()) damage = "the file ends before its last frames";
    }
    // A damaged key packet is no place to start decoding. Going by position keeps keys ascending,
    // which the search in key_slot_for needs.
    keys.clear();
    for (int i = 0; i < (int)packets.size(); ++i)
        if (packets[i].key && !packets[i].damaged) keys.push_back(i);
    order_frames(declared, stopped_early);
    map_packets();
    return true;
}

void StreamIndex::order_frames(int declared_packets, bool stopped_early) {
    frames.clear();
    std::unordered_set<int64_t> seen;
    by_pts = true;
    for (int i = 0; i < (int)packets.size(); ++i) {
        if (packets[i].discard) continue;
        frames.push_back(i);
        // One missing or repeated pts among the shown packets is enough to give up on timestamps;
        // frames then stays in decoding order.
        if (packets[i].pts == AV_NOPTS_VALUE || !seen.insert(packets[i].pts).second) by_pts = false;
    }
    if (by_pts)
        std::stable_sort(frames.begin(), frames.end(),
                         [&](int a, int b) { return packets[a].pts < packets[b].pts; });
    frame_by_pts_.clear();
    discarded_pts_.clear();
    int unnumbered = 0;
    // Where the file stops short, the packets it lacks come after the last
    // one read in decoding order, so they show after its decoding time: frames
    // shown later might have lacking ones between them and are not numbered.
    if (stopped_early && by_pts && !packets.empty()) {
        const PacketEntry& last = packets.back();
        // With a last dts of 10, frames at pts 8 and 9 keep their numbers and one at 12 loses its
        // own.
        int64_t known_until = last.dts != AV_NOPTS_VALUE ? last.dts : last.pts;
        for (int& packet : frames)
            if (packets[packet].pts > known_until) {
                // The pts is noted before the entry is overwritten, so that a picture decoded from
                // this packet is passed over as discarded rather than taken as unknown.
                discarded_pts_.insert(packets[packet].pts);
                packet = -1;
            }
        size_t before = frames.size();
        frames.erase(std::remove(frames.begin(), frames.end(), -1), frames.end());
        unnumbered += (int)(before - frames.size());
    }
    // Samples listed but not in the file come last, as nothing tells where
    // they would show.
    unnumbered += std::max(0, declared_packets - (int)packets.size());
    // The count still covers the whole stream: with 300 listed, 290 read, none discarded and 2
    // unnumbered above, 288 frames are followed by 12 entries of -1.
    for (int i = 0; i < unnumbered; ++i) frames.push_back(-1);
    frame_of_packet.assign(packets.size(), -1);
    for (int n = 0; n < (int)frames.size(); ++n) {
        if (frames[n] < 0) continue;
        frame_of_packet[frames[n]] = n;
        if (by_pts) frame_by_pts_[packets[frames[n]].pts] = n;
    }
    for (const PacketEntry& e : packets)
        if (e.discard && e.pts != AV_NOPTS_VALUE) discarded_pts_.insert(e.pts);
}

void StreamIndex::map_packets() {
    packet_by_key_.clear();
    bool positions = true, dts = true;
    std::unordered_set<int64_t> seen_pos, seen_dts;
    for (const PacketEntry& e : packets) {
        // Discarded packets count too, since a seek can land on them. One position missing or
        // shared rules positions out for the whole stream, and dts is tried next.
        if (e.pos < 0 || !seen_pos.insert(e.pos).second) positions = false;
        if (e.dts == AV_NOPTS_VALUE || !seen_dts.insert(e.dts).second) dts = false;
    }
    packet_key = positions ? PacketKey::position : dts ? PacketKey::dts : PacketKey::none;
    if (packet_key == PacketKey::none) return;
    for (int i = 0; i < (int)packets.size(); ++i)
        packet_by_key_[packet_key == PacketKey::position ? packets[i].pos : packets[i].dts] = i;
}

int StreamIndex::frame_with_pts(int64_t pts, bool* discarded) const {
    *discarded = false;
    auto it = frame_by_pts_.find(pts);
    if (it != frame_by_pts_.end()) return it->second;
    *discarded = discarded_pts_.count(pts) != 0;
    return -1;
}

int StreamIndex::locate(const AVPacket* packet) const {
    // With no unique key a packet cannot be placed after a seek; VideoReader then opens the file
    // anew and counts from its start.
    if (packet_key == PacketKey::none) return -1;
    int64_t key = packet_key == PacketKey::position ? packet->pos : packet->dts;
    auto it = packet_by_key_.find(key);
    return it == packet_by_key_.end() ? -1 : it->second;
}

bool StreamIndex::matches(int position, const AVPacket* packet) const {
    if (position < 0 || position >= (int)packets.size()) return false;
    const PacketEntry& e = packets[position];
    switch (packet_key) {
        case PacketKey::position: return packet->pos == e.pos;
        case PacketKey::dts: return packet->dts == e.dts;
        // Not unique over the stream, but enough to confirm the one packet expected next.
        case PacketKey::none: return packet->pts == e.pts && packet->dts == e.dts;
    }
    return false;
}

int64_t StreamIndex::frame_pts(int n) const {
    if (n < 0 || n >= (int)frames.size() || frames[n] < 0) return AV_NOPTS_VALUE;
    const PacketEntry& e = packets[frames[n]];
    return e.pts != AV_NOPTS_VALUE ? e.pts : e.dts;
}

int StreamIndex::key_slot_for(int n) const {
    if (n < 0 || n >= (int)frames.size() || frames[n] < 0) return -1;
    int packet = frames[n];
    // The last key at or before the packet: with keys 0, 50, 100 and packet 52, slot 1. If key 50
    // is shown after that packet, the loop below steps back to slot 0.
    int slot = (int)(std::upper_bound(keys.begin(), keys.end(), packet) - keys.begin()) - 1;
    if (by_pts)
        while (slot >= 0 && packets[keys[slot]].pts > packets[packet].pts) --slot;
    return slot;
}

int StreamIndex::first_frame_from(int packet) const {
    // Holds only where frames ascends by decoding position; the -1 entries at its end compare as
    // beyond any packet. With frames 0, 1, 3 and packet 2 discarded, packet 2 gives frame 2.
    return (int)(std::lower_bound(frames.begin(), frames.end(), packet,
                                  [](int frame_packet, int p) { return frame_packet >= 0 && frame_packet < p; }) -
                 frames.begin());
}

void StreamIndex::drop_leading_frames(int count) {
    if (count <= 0) return;
    count = std::min(count, (int)frames.size());
    for (int n = 0; n < count; ++n)
        if (frames[n] >= 0) {
            // The packet stays in packets and keys, so decoding can still start from it.
            packets[frames[n]].discard = true;
            discarded_pts_.insert(packets[frames[n]].pts);
        }
    frames.erase(frames.begin(), frames.begin() + count);
    // Frame numbers shift down by count, so both lookups are made anew, and a frame count taken
    // earlier no longer holds.
    frame_of_packet.assign(packets.size(), -1);
    frame_by_pts_.clear();
    for (int n = 0; n < (int)frames.size(); ++n) {
        if (frames[n] < 0) continue;
        frame_of_packet[frames[n]] = n;
        if (by_pts) frame_by_pts_[packets[frames[n]].pts] = n;
    }
}

}  // namespace av
