// The packets of one stream as the file holds them, read once without
// decoding: their order of decoding, their timestamps and key frames, and
// from them the frames in presentation order.
#ifndef PELSKARI_FRONTEND_AV_STREAM_INDEX_H
#define PELSKARI_FRONTEND_AV_STREAM_INDEX_H

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/av/libav.h"

namespace av {

struct PacketEntry {
    int64_t pts = AV_NOPTS_VALUE, dts = AV_NOPTS_VALUE;
    int64_t pos = -1;  // byte position in the file; -1 where the demuxer does not tell
    bool key = false;
    bool damaged = false;  // cut short or flagged corrupt by the demuxer
    bool discard = false;  // decoded for its references only (before an edit list's start)
};

// How a packet read after a seek is told apart from the others.
enum class PacketKey { position, dts, none };

class StreamIndex {
public:
    // Reads every packet of `stream` from where the demuxer stands (the
    // start). False with a message where the file cannot be demuxed at all.
    bool build(AVFormatContext* format, int stream, std::string& error);

    std::vector<PacketEntry> packets;  // in decoding order
    std::vector<int> keys;             // decoding positions of the key packets, ascending
    // Presentation order: the packet of each frame; -1 for a frame the
    // container lists but the file does not hold (cut short).
    std::vector<int> frames;
    std::vector<int> frame_of_packet;  // the inverse; -1 for discarded packets
    // Frames are told by their pts when every shown packet has a distinct
    // one; otherwise by counting, presentation order then being decoding order.
    bool by_pts = false;
    PacketKey packet_key = PacketKey::none;
    // Why the demuxing stopped before the stream's end; empty when it did not.
    std::string damage;

    int frame_count() const { return (int)frames.size(); }
    // The frame a decoded picture with this pts is; -1 when none, and
    // `discarded` set for a picture of a discarded packet.
    int frame_with_pts(int64_t pts, bool* discarded) const;
    // The packet read after a seek; -1 when it is not known.
    int locate(const AVPacket* packet) const;
    // Whether a packet read in sequence is the one expected at `position`.
    bool matches(int position, const AVPacket* packet) const;
    int64_t frame_pts(int n) const;
    // Index into `keys` of the last key packet from which frame n can be
    // decoded: decoded no later than the frame and shown no later than it.
    // -1 when there is none.
    int key_slot_for(int n) const;
    // In counting mode, the frame the first picture decoded from the packet
    // at this decoding position is.
    int first_frame_from(int packet) const;
    // Drops the first `count` frames: frames the decoder cannot produce from
    // the stream's start (leading pictures of an open GOP cut off).
    void drop_leading_frames(int count);

private:
    void order_frames(int declared_packets, bool stopped_early);
    void map_packets();
    std::unordered_map<int64_t, int> frame_by_pts_;
    std::unordered_set<int64_t> discarded_pts_;
    std::unordered_map<int64_t, int> packet_by_key_;
};

}  // namespace av

#endif
