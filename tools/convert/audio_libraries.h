// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// libsndfile and libsamplerate, loaded when an input first needs them: an
// engine-format WAVE, the common case, is read without either, so the
// program starts without mapping them and all they pull in.
#include <samplerate.h>
#include <sndfile.h>

#include <string>

struct SndfileLibrary {
    decltype(&sf_open) open;
    decltype(&sf_open_virtual) openVirtual;
    decltype(&sf_close) close;
    decltype(&sf_read_short) readShort;
    decltype(&sf_readf_float) readfFloat;
    decltype(&sf_error) error;
    decltype(&sf_strerror) strerror;
};

struct SamplerateLibrary {
    decltype(&src_new) create;
    decltype(&src_delete) destroy;
    decltype(&src_process) process;
    decltype(&src_strerror) strerror;
    decltype(&src_is_valid_ratio) isValidRatio;
    decltype(&src_float_to_short_array) floatToShort;
};

// Loaded once and kept for the process; null on failure with
// "cannot load <soname>: <reason>" in `error`.
const SndfileLibrary* LoadSndfile(std::string& error);
const SamplerateLibrary* LoadSamplerate(std::string& error);
