// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/convert/audio_libraries.h"

#include <dlfcn.h>

namespace {

// Binds every symbol or none; the handle stays open for the process, since
// its functions may be called until the end.
class Loader {
public:
    Loader(const char* soname, std::string& error) : soname_(soname), error_(error) {
        // RTLD_NOW resolves the library's undefined functions here, so one that is missing fails
        // the load and not a later call. RTLD_LOCAL keeps its symbols out of the lookups of
        // libraries loaded afterwards.
        handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) Fail();
    }
    template <typename Function>
    void Bind(Function& function, const char* name) {
        // Cleared first, so a failed bind leaves null and no stale pointer. The type comes from
        // the table's member, which takes it from the library's header; only the name string ties
        // it to the right symbol.
        function = nullptr;
        if (!handle_) return;
        function = reinterpret_cast<Function>(dlsym(handle_, name));
        if (!function) Fail();
    }
    bool Ok() const { return handle_ != nullptr && !failed_; }

private:
    void Fail() {
        if (failed_) return;
        failed_ = true;
        // dlerror hands out the latest message and clears it, so it is read right at the failure.
        // Only the first failure gets this far, and its reason is the one kept.
        const char* reason = dlerror();
        error_ = std::string("cannot load ").append(soname_).append(": ").append(reason ? reason : "unknown error");
    }

    const char* soname_;
    std::string& error_;
    void* handle_ = nullptr;
    bool failed_ = false;
};

// One table per library, filled on the first call that loads it.
template <typename Library, typename BindAll>
const Library* LoadOnce(const char* soname, std::string& error, BindAll bindAll) {
    // These statics exist once per instantiation, and each caller's lambda has a type of its own,
    // so the two libraries never share a table. After a failure `loaded` stays false and the next
    // call tries again; after a success `error` is left untouched.
    static Library library{};
    static bool loaded = false;
    if (!loaded) {
        Loader loader(soname, error);
        bindAll(loader, library);
        loaded = loader.Ok();
    }
    return loaded ? &library : nullptr;
}

}  // namespace

const SndfileLibrary* LoadSndfile(std::string& error) {
    // A member without a Bind line here stays null from the table's initialization, and Ok() does
    // not notice it.
    return LoadOnce<SndfileLibrary>("libsndfile.so.1", error, [](Loader& loader, SndfileLibrary& library) {
        loader.Bind(library.openVirtual, "sf_open_virtual");
        loader.Bind(library.close, "sf_close");
        loader.Bind(library.readShort, "sf_read_short");
        loader.Bind(library.readfFloat, "sf_readf_float");
        loader.Bind(library.error, "sf_error");
        loader.Bind(library.strerror, "sf_strerror");
    });
}

const SamplerateLibrary* LoadSamplerate(std::string& error) {
    return LoadOnce<SamplerateLibrary>("libsamplerate.so.0", error, [](Loader& loader, SamplerateLibrary& library) {
        loader.Bind(library.create, "src_new");
        loader.Bind(library.destroy, "src_delete");
        loader.Bind(library.process, "src_process");
        loader.Bind(library.strerror, "src_strerror");
        loader.Bind(library.isValidRatio, "src_is_valid_ratio");
        loader.Bind(library.floatToShort, "src_float_to_short_array");
    });
}
