// The movie scene and the files of the script's media downloads.
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Tools/MovieEncoder/OggMovieEncoder.h"
#include "Platform/AudioKit/AudioKitWav.h"
#include "Runtime/SceneLoading/ResourceManager.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

// Encodes small media in memory, then either places it in a scene or writes it out as loose files.
// The scene path wraps the encoded bytes in a MovieTexture and lists it in the ResourceManager
// objects already in the builder, so these must be added beforehand. The download path needs no
// scene and starts writing only after both of its encodes have succeeded. An empty encoder result
// makes either function return false with a message in error.
const char* const kSampleMoviePath = "samplemovies/movie";

namespace samplebuilder
{
// The movie scene: "Sample Movie", a 16 x 16 movie of 25 frames a second lasting 1 s with the
// comment "DURATION=1" and no audio, in the resources table under kSampleMoviePath, and
// "Sample Movie Report", whose script plays it and reports (see SampleGameOptions::movieScene).
bool AddSampleMovieScene(FileBuilder& file, MonoManager& scripting, std::string& error)
{
    movieencoder::MovieDescription description;
    description.width = 16;
    description.height = 16;
    description.framesPerSecond = 25;
    description.frameCount = 25;
    description.videoComments = {"DURATION=1"};
    // A grey ramp moving one step a frame.
    description.frame = [](int index, movieencoder::Planes& planes)
    {
        // The remainder is at most 219, so luma stays within 16 to 235. In frame 1, byte 0 gets 16
        // + 8 = 24 and byte 212 wraps back to 16.
        for (size_t i = 0; i < planes.y.size(); ++i)
            planes.y[i] = uint8_t(16 + (i + size_t(index) * 8) % 220);
    };
    const std::vector<uint8_t> bytes = movieencoder::EncodeMovie(description);
    if (bytes.empty())
    {
        error = "the sample movie could not be encoded";
        return false;
    }
    MovieTexture* movie = Make<MovieTexture>();
    movie->SetName("Sample Movie");
    movie->SetMovieData(bytes.data(), bytes.size());
    file.Add(movie);
    // With no ResourceManager in the builder the movie is still added, but no path leads to it,
    // and the function still returns true.
    for (auto& [object, localID] : file.objects)
        if (auto* resources = dynamic_zelva_object_cast<ResourceManager>(object))
            resources->GetContainer().emplace(kSampleMoviePath, PPtr<Object>(movie));
    AddSampleScriptObject(file, scripting, "Sample Movie Report", "SampleMovieReport");
    return true;
}

// The files of the script's media downloads (see SampleGameOptions::downloadMediaFolder).
bool WriteSampleDownloadMedia(const fs::path& folder, std::string& error)
{
    std::error_code made;
    fs::create_directories(folder, made);
    const double pi = 3.14159265358979323846;
    // Interleaved stereo: 22050 frames at 44100 Hz last 0.5 s.
    std::vector<int16_t> tone(22050 * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i)
    {
        // 441 Hz repeats every 100 frames: the left channel starts at 16384 and reaches -16384 at
        // frame 50. The right channel has twice the pitch and half the height.
        tone[2 * i] = int16_t(std::lround(0.5 * std::cos(2.0 * pi * 441.0 * double(i) / 44100.0) * 32767.0));
        tone[2 * i + 1] = int16_t(std::lround(0.25 * std::cos(2.0 * pi * 882.0 * double(i) / 44100.0) * 32767.0));
    }
    // The last argument counts bytes, two for each 16-bit sample.
    const std::vector<uint8_t> toneWav = AudioKit::MakePCMWavFile(2, 44100, 16, tone.data(), tone.size() * 2);
    std::vector<int16_t> voice(8000);
    // A mono sawtooth from -8000 to 7999, which fits int16_t; sample 433 gives 16021 % 16000 -
    // 8000 = -7979.
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = int16_t((int(i) * 37) % 16000 - 8000);
    const std::vector<uint8_t> voiceWav =
        AudioKit::MakePCMWavFile(1, 22050, 16, voice.data(), voice.size() * 2);

    movieencoder::MovieDescription description;
    description.videoComments = {"DURATION=1"};
    description.frame = [](int index, movieencoder::Planes& planes)
    {
        for (size_t i = 0; i < planes.y.size(); ++i)
            planes.y[i] = uint8_t(16 + (i + size_t(index) * 8) % 220);
    };
    description.audio = true;
    description.audioChannels = 2;
    description.audioRate = 22050;
    const std::vector<uint8_t> movie = movieencoder::EncodeMovie(description);
    if (movie.empty())
    {
        error = "the sample download movie could not be encoded";
        return false;
    }
    movieencoder::MovieDescription vorbis;
    // Sound only, with the same 0.5 s length as the WAV tone.
    vorbis.video = false;
    vorbis.audio = true;
    vorbis.audioChannels = 2;
    vorbis.audioSeconds = 0.5;
    const std::vector<uint8_t> vorbisBytes = movieencoder::EncodeMovie(vorbis);
    if (vorbisBytes.empty())
    {
        error = "the sample download sound could not be encoded";
        return false;
    }
    // The first failed write skips the rest and leaves earlier files in place. tone.bin holds the
    // same bytes as tone.wav, so only the extension differs.
    return WriteSampleFile(folder / "tone.wav", toneWav, error) &&
           WriteSampleFile(folder / "tone.ogg", vorbisBytes, error) &&
           WriteSampleFile(folder / "tone.bin", toneWav, error) &&
           WriteSampleFile(folder / "voice.wav", voiceWav, error) &&
           WriteSampleFile(folder / "movie.ogv", movie, error);
}
} // namespace samplebuilder
