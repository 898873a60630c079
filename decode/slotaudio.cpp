/*
 * Converts one slot's samples to the decoders' rate with libsamplerate's one-shot converter and
 * returns them as a complete 16-bit mono WAV file with a little-endian body.
 */
#include "decode/slotaudio.h"

#include <samplerate.h>

#include <QtEndian>

#include "audio/wavheader.h"

QByteArray SlotAudio::wav(const std::vector<qint16>& samples, int inputRate)
{
    if (samples.empty() || inputRate <= 0)
        return QByteArray();
    // From 48 000 samples/s the ratio is 12 000 / 48 000 = 0.25.
    const double ratio = double(DecoderRate) / inputRate;
    std::vector<float> in(samples.size());
    src_short_to_float_array(samples.data(), in.data(), int(samples.size()));
    // Room for the expected output plus 16 frames, so the converter never runs short of space.
    std::vector<float> out(size_t(samples.size() * ratio) + 16);
    SRC_DATA data {};
    data.data_in = in.data();
    data.input_frames = long(in.size());
    data.data_out = out.data();
    data.output_frames = long(out.size());
    data.src_ratio = ratio;
    // The decoders look at 200..3000 Hz; the medium converter keeps that
    // flat at a fraction of the best one's cost.
    if (src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1) != 0)
        return QByteArray();
    // Only the frames actually produced are written; the data size is two bytes per frame.
    const int frames = int(data.output_frames_gen);
    std::vector<short> pcm(static_cast<size_t>(frames));
    src_float_to_short_array(out.data(), pcm.data(), frames);
    QByteArray file = WavHeader::make(DecoderRate, quint32(frames) * 2);
    file.reserve(WavHeader::Size + frames * 2);
    for (const short s : pcm) {
        char bytes[2];
        qToLittleEndian<qint16>(s, bytes);
        file.append(bytes, 2);
    }
    return file;
}
