#include "app/PasswordStore.h"

#include "primitives/OpenedLibrary.h"

#include <libsecret/secret.h>

#include <atomic>
#include <mutex>

namespace
{
// The secret store's library, opened when the first request is made (on the store's own
// thread) instead of being loaded with the program at every start. Its functions are null
// when the library cannot be opened: every request then fails as the store itself fails.
struct SecretLibrary
{
    SecretLibrary()
    {
        if (! (library.find (lookup, "secret_password_lookup_sync") && library.find (store, "secret_password_store_sync")
               && library.find (clear, "secret_password_clear_sync") && library.find (freePassword, "secret_password_free")
               && library.find (freeError, "g_error_free") && library.find (newCancellable, "g_cancellable_new")
               && library.find (cancel, "g_cancellable_cancel") && library.find (unref, "g_object_unref")))
            lookup = nullptr;
    }

    bool isOpen() const { return lookup != nullptr; }

    OpenedLibrary library { "libsecret-1.so.0" };
    decltype (&secret_password_lookup_sync) lookup = nullptr;
    decltype (&secret_password_store_sync) store = nullptr;
    decltype (&secret_password_clear_sync) clear = nullptr;
    decltype (&secret_password_free) freePassword = nullptr;
    decltype (&g_error_free) freeError = nullptr;
    decltype (&g_cancellable_new) newCancellable = nullptr;
    decltype (&g_cancellable_cancel) cancel = nullptr;
    decltype (&g_object_unref) unref = nullptr;
};

const SecretLibrary& secretLibrary()
{
    static const SecretLibrary library;
    return library;
}

const SecretSchema* veltranaSchema()
{
    static const SecretSchema schema {
        "org.veltrana.Password", SECRET_SCHEMA_NONE,
        { { "application", SECRET_SCHEMA_ATTRIBUTE_STRING }, { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
          { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr
    };
    return &schema;
}

// What the store and its requests share: whether the store is still there, and the request
// under way, which the store's end cancels (a secret service that does not answer, or asks
// the person to unlock a keyring, would otherwise keep the program from ending).
struct StoreState
{
    std::atomic<bool> alive { true };
    std::mutex lock;
    GCancellable* current = nullptr;
};

// Runs one request of the secret service with a cancellable the store's end can cancel;
// nothing once the store has gone.
template <typename Request>
void runCancellable (StoreState& state, Request&& request)
{
    const auto& library = secretLibrary();
    GCancellable* cancellable = library.isOpen() ? library.newCancellable() : nullptr;
    {
        const std::lock_guard<std::mutex> guard (state.lock);
        if (! state.alive.load())
        {
            if (cancellable != nullptr)
                library.unref (cancellable);
            return;
        }
        state.current = cancellable;
    }
    request (library, cancellable);
    const std::lock_guard<std::mutex> guard (state.lock);
    state.current = nullptr;
    if (cancellable != nullptr)
        library.unref (cancellable);
}

class DesktopPasswordStore : public PasswordStore
{
public:
    DesktopPasswordStore() : state (std::make_shared<StoreState>()) {}

    ~DesktopPasswordStore() override
    {
        {
            const std::lock_guard<std::mutex> guard (state->lock);
            state->alive.store (false);
            // The request under way ends at once; those not yet started are dropped.
            if (state->current != nullptr)
                secretLibrary().cancel (state->current);
        }
        pool.removeAllJobs (true, -1);
    }

    void storePassword (const juce::String& account, const juce::String& password,
                        std::function<void (bool)> done) override
    {
        pool.addJob ([account, password, done = std::move (done), state = state]
        {
            runCancellable (*state, [&] (const SecretLibrary& library, GCancellable* cancellable)
            {
                GError* error = nullptr;
                gboolean ok = FALSE;
                if (! library.isOpen())
                {
                    // No secret store: nothing is stored.
                }
                else if (password.isEmpty())
                {
                    library.clear (veltranaSchema(), cancellable, &error, "application", passwordStoreApplication,
                                   "account", account.toRawUTF8(), nullptr);
                    ok = error == nullptr;
                }
                else
                {
                    ok = library.store (veltranaSchema(), SECRET_COLLECTION_DEFAULT,
                                        ("Veltrana3 sign-in: " + account).toRawUTF8(), password.toRawUTF8(),
                                        cancellable, &error, "application", passwordStoreApplication,
                                        "account", account.toRawUTF8(), nullptr);
                }
                if (error != nullptr)
                    library.freeError (error);
                answer (state, [done, stored = ok != FALSE] { if (done) done (stored); });
            });
        });
    }

    void lookUpPassword (const juce::String& account, std::function<void (std::optional<juce::String>)> done) override
    {
        pool.addJob ([account, done = std::move (done), state = state]
        {
            runCancellable (*state, [&] (const SecretLibrary& library, GCancellable* cancellable)
            {
                GError* error = nullptr;
                gchar* found = library.isOpen() ? library.lookup (veltranaSchema(), cancellable, &error, "application",
                                                                  passwordStoreApplication, "account", account.toRawUTF8(), nullptr)
                                                : nullptr;
                std::optional<juce::String> result;
                if (found != nullptr)
                {
                    result = juce::String::fromUTF8 (found);
                    library.freePassword (found);
                }
                if (error != nullptr)
                    library.freeError (error);
                answer (state, [done, result] { if (done) done (result); });
            });
        });
    }

private:
    static void answer (const std::shared_ptr<StoreState>& state, std::function<void()> call)
    {
        juce::MessageManager::callAsync ([state, call = std::move (call)]
        {
            if (state->alive.load())
                call();
        });
    }

    std::shared_ptr<StoreState> state;
    juce::ThreadPool pool { 1 };
};
} // namespace

std::unique_ptr<PasswordStore> createDesktopPasswordStore()
{
    return std::make_unique<DesktopPasswordStore>();
}
