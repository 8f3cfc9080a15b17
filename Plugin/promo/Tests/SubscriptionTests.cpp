/*
 * Runs the newsletter and tell-a-friend subscriptions of a started client and checks which handler
 * calls and alerts come out, and in what order. Handlers and the alert box write to one shared
 * Sequence, so a single list shows how the two interleave. Sends go on outside the test's thread
 * and post their results to the main-thread queue, so nothing reaches the list until a test drains
 * that queue. The host's composeAnswer decides whether an e-mail counts as composed, and must be
 * set before Send.
 */
#include "Plugin/promo/Subscriptions/Subscription.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/promo/Tests/StartedClientTestsSupport.h"

namespace
{
// One list of what the main thread saw, in order: handler calls and alerts.
struct Sequence
{
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(mutex);
        entries.push_back(entry);
    }
    std::vector<std::string> Get()
    {
        // The copy is made under the lock, so the caller can compare it while entries are still
        // being added.
        std::lock_guard<std::mutex> guard(mutex);
        return entries;
    }
    std::mutex mutex;
    std::vector<std::string> entries;
};

// Writes each event as the handler's name and the event, so that several handlers can share one
// list. The failure message follows the colon directly: an empty one gives "first failed:".
class SequenceHandler : public nbx::ISubscriptionEventHandler
{
public:
    SequenceHandler(Sequence& sequence, std::string name) : m_Sequence(sequence), m_Name(std::move(name)) {}
    void OnSubscriptionStarted() override { m_Sequence.Add(m_Name + " started"); }
    void OnSubscriptionSucceeded() override { m_Sequence.Add(m_Name + " succeeded"); }
    void OnSubscriptionFailed(const char* message) override { m_Sequence.Add(m_Name + " failed:" + message); }
    void OnSubscriptionCancelled() override { m_Sequence.Add(m_Name + " cancelled"); }
    void OnSubscriptionReset() override { m_Sequence.Add(m_Name + " reset"); }

private:
    Sequence& m_Sequence;
    std::string m_Name;
};

// Adds every box it is asked to show to the sequence and answers "no button".
class SequenceBox : public nbprv::IAlertBox
{
public:
    explicit SequenceBox(Sequence& sequence) : m_Sequence(sequence) {}
    // Joins title, message and captions with bars, so one string checks the whole alert, as in
    // "alert No mail|Mail is not set up|OK".
    int Show(void*, const nb::string& title, const nb::string& message,
             const std::vector<nb::string>& captions, int) override
    {
        std::string entry = "alert " + title + "|" + message;
        for (const nb::string& caption : captions)
            entry += "|" + caption;
        m_Sequence.Add(entry);
        return 0;
    }

private:
    Sequence& m_Sequence;
};

// The first three texts become the e-mail's recipient, subject and body; the last three are the
// title, message and button of the alert shown when composing is declined.
const std::vector<std::string> kNewsletterTexts = {
    nbtest::TextResourceJson("text.newsletter.recipient", 1, "news@example.com"),
    nbtest::TextResourceJson("text.newsletter.title", 1, "Join us"),
    nbtest::TextResourceJson("text.newsletter.message", 1, "Hello"),
    nbtest::TextResourceJson("text.common.mail_not_configured_error_title", 1, "No mail"),
    nbtest::TextResourceJson("text.common.mail_not_configured_error", 1, "Mail is not set up"),
    nbtest::TextResourceJson("text.common.ok", 1, "OK"),
};

class SubscriptionTest : public nbtest::StartedClientTest
{
protected:
    void StartWith(const std::vector<std::string>& resources)
    {
        Start({{"filler.txt", "x"}}, resources);
        // Has to follow Start, which installs the base fixture's own box and would replace this
        // one.
        nbprv::Internal::SetAlertBox(std::make_shared<SequenceBox>(sequence));
    }
    // Drains the main-thread queue until the sequence holds count entries (or 5 s passed), then
    // a little longer so that anything unexpected shows too.
    std::vector<std::string> DrainFor(size_t count)
    {
        // The limit keeps a missing entry from hanging the test: the loop ends and the caller's
        // comparison fails with what did arrive.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (sequence.Get().size() < count && std::chrono::steady_clock::now() < end)
        {
            Drain(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Ten passes 5 ms apart give late or surplus entries about 50 ms to appear. With a count
        // of 0 these are the only passes.
        for (int i = 0; i < 10; ++i)
        {
            Drain(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Returns everything since the list was last cleared, so the count a caller passes
        // includes entries from its earlier sends.
        return sequence.Get();
    }

    // Declared before the handlers because they keep a reference to it: members are built in this
    // order and destroyed in reverse.
    Sequence sequence;
    SequenceHandler first{sequence, "first"};
    SequenceHandler second{sequence, "second"};
};

TEST_F(SubscriptionTest, SendsReportStartThenTheAlertThenTheOutcomeAndStoreIt)
{
    struct Case
    {
        const char* name;
        bool newsletter;
        bool composeAnswer;
        std::vector<std::string> expected;
        bool wasSent;
    };
    // A declined newsletter alerts before it reports failure. Tell-a-friend fails without an alert
    // even though the host would accept an e-mail.
    const std::vector<Case> cases = {
        {"declined newsletter",
         true,
         false,
         {"first started", "alert No mail|Mail is not set up|OK", "first failed:"},
         false},
        {"composed newsletter", true, true, {"first started", "first succeeded"}, true},
        {"tell-a-friend", false, true, {"first started", "first failed:"}, false},
    };
    // All rows share this client, so the newsletter's second row starts from the state its first
    // row left.
    StartWith(kNewsletterTexts);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sequence.entries.clear();
        host.composeAnswer = c.composeAnswer;
        nbx::ISubscription* subscription = c.newsletter ? client->GetNewsletter() : client->GetTellAFriend();
        ASSERT_NE(subscription, nullptr);
        subscription->AddEventHandler(&first);
        subscription->Send();
        EXPECT_EQ(DrainFor(c.expected.size()), c.expected);
        EXPECT_EQ(subscription->WasSent(), c.wasSent);
        // The next row may use the same newsletter and adds the handler again; a registration left
        // behind would double its entries.
        subscription->RemoveEventHandler(&first);
    }
    const std::vector<nbtest::ServicesHost::Email> emails = host.Emails();
    // Three sends give two e-mails, as tell-a-friend never asks the host. The first one checked
    // below belongs to the declined send: the request is recorded whatever the answer is.
    ASSERT_EQ(emails.size(), 2u);
    EXPECT_EQ(emails[0].recipient, "news@example.com");
    EXPECT_EQ(emails[0].subject, "Join us");
    EXPECT_EQ(emails[0].body, "Hello");
}

TEST_F(SubscriptionTest, SuccessSurvivesARestartUntilAFailureOrAReset)
{
    StartWith(kNewsletterTexts);
    host.composeAnswer = true;
    client->GetNewsletter()->AddEventHandler(&first);
    client->GetNewsletter()->Send();
    DrainFor(2);
    ASSERT_TRUE(client->GetNewsletter()->WasSent());

    // The new client runs on the same host, so a flag that is still set must have been read back
    // from storage.
    nbx::Client::Destroy();
    client = nbx::Client::Create("game", "en");
    ASSERT_NE(client, nullptr);
    nbx::ISubscription* newsletter = client->GetNewsletter();
    EXPECT_TRUE(newsletter->WasSent());
    EXPECT_FALSE(client->GetTellAFriend()->WasSent());

    // A reset reaches every handler, also when the flag is already false.
    sequence.entries.clear();
    newsletter->AddEventHandler(&first);
    newsletter->Reset();
    newsletter->Reset();
    EXPECT_FALSE(newsletter->WasSent());
    EXPECT_EQ(DrainFor(2), (std::vector<std::string>{"first reset", "first reset"}));

    // A later failed send clears the flag set by a success.
    host.composeAnswer = true;
    newsletter->Send();
    // Four counts from the last clearing: two resets, then started and succeeded. The declined
    // send below adds started, the alert and failed, which makes seven.
    DrainFor(4);
    ASSERT_TRUE(newsletter->WasSent());
    host.composeAnswer = false;
    newsletter->Send();
    DrainFor(7);
    EXPECT_FALSE(newsletter->WasSent());
}

TEST_F(SubscriptionTest, HandlerRegistrationsDecideWhoIsCalled)
{
    StartWith(kNewsletterTexts);
    nbx::ISubscription* friendly = client->GetTellAFriend();
    // A null handler is accepted and ignored: the six entries expected below all come from real
    // ones.
    friendly->AddEventHandler(nullptr);
    friendly->RemoveEventHandler(nullptr);

    // Twice registered: notified twice, in registration order.
    friendly->AddEventHandler(&first);
    friendly->AddEventHandler(&second);
    friendly->AddEventHandler(&first);
    friendly->Send();
    // Three registrations times two events make six entries. Each event reaches all registrations
    // before the next event is reported.
    EXPECT_EQ(DrainFor(6), (std::vector<std::string>{"first started", "second started", "first started",
                                                     "first failed:", "second failed:", "first failed:"}));

    // One removal removes both registrations.
    sequence.entries.clear();
    friendly->RemoveEventHandler(&first);
    friendly->Send();
    EXPECT_EQ(DrainFor(2), (std::vector<std::string>{"second started", "second failed:"}));

    // No handler: the action still runs and the flag is still stored.
    friendly->RemoveEventHandler(&second);
    client->GetNewsletter()->Send();
    // Loses nothing of the send above: its alert is shown only when the queue runs, which first
    // happens inside DrainFor.
    sequence.entries.clear();
    EXPECT_EQ(DrainFor(1), (std::vector<std::string>{"alert No mail|Mail is not set up|OK"}));
    EXPECT_EQ(host.Emails().size(), 1u);
}

TEST_F(SubscriptionTest, CallsPostedToARemovedHandlerAreDropped)
{
    StartWith(kNewsletterTexts);
    nbx::ISubscription* newsletter = client->GetNewsletter();
    // Allocated by hand so that the test can destroy it while a call to it is still queued.
    auto* doomed = new SequenceHandler(sequence, "doomed");
    newsletter->AddEventHandler(doomed);
    newsletter->AddEventHandler(&second);
    newsletter->Reset();
    // The reset is posted; the game removes and destroys the handler before the next update.
    newsletter->RemoveEventHandler(doomed);
    // From here a queued call that still reached the handler would use freed memory. The call
    // queued for the second handler must survive the removal.
    delete doomed;
    EXPECT_EQ(DrainFor(1), (std::vector<std::string>{"second reset"}));
}

TEST_F(SubscriptionTest, ASecondSendWhileTheFirstRunsIsIgnored)
{
    StartWith(kNewsletterTexts);
    nbx::ISubscription* newsletter = client->GetNewsletter();
    newsletter->AddEventHandler(&first);
    // A declined newsletter send waits for the main thread to request its alert: still running.
    newsletter->Send();
    // The queue has not run since the first send, so that one cannot have finished. The second
    // leaves no trace: one started entry and one e-mail.
    newsletter->Send();
    EXPECT_EQ(DrainFor(3), (std::vector<std::string>{"first started", "alert No mail|Mail is not set up|OK",
                                                     "first failed:"}));
    EXPECT_EQ(host.Emails().size(), 1u);
}

TEST_F(SubscriptionTest, MissingAlertTextsSuppressTheAlertOnly)
{
    // Only the alert's title exists; its message and button text are missing, which is enough to
    // drop the alert. The failure is still reported.
    StartWith({nbtest::TextResourceJson("text.common.mail_not_configured_error_title", 1, "No mail")});
    nbx::ISubscription* newsletter = client->GetNewsletter();
    newsletter->AddEventHandler(&first);
    newsletter->Send();
    EXPECT_EQ(DrainFor(2), (std::vector<std::string>{"first started", "first failed:"}));
    // The e-mail is still requested, with empty fields.
    const std::vector<nbtest::ServicesHost::Email> emails = host.Emails();
    ASSERT_EQ(emails.size(), 1u);
    EXPECT_EQ(emails[0].recipient, "");
    EXPECT_EQ(emails[0].subject, "");
    EXPECT_EQ(emails[0].body, "");
}

TEST_F(SubscriptionTest, FinalisingWhileASendWaitsForTheMainThreadEndsIt)
{
    StartWith(kNewsletterTexts);
    client->GetNewsletter()->AddEventHandler(&first);
    client->GetNewsletter()->Send();
    // Let the worker post its alert and wait for it, without running the queue.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls without draining, since a queue pass would let the send finish. The recorded e-mail
    // shows that the worker has got as far as the host.
    while (host.Emails().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(host.Emails().size(), 1u);
    // This thread is the one the worker waits for, so Destroy has to end that wait itself; merely
    // waiting for the worker would never return.
    nbx::Client::Destroy();
    client = nullptr;
    // The posted calls find their newsletter gone: no alert and no handler call.
    EXPECT_TRUE(DrainFor(0).empty());
}
} // namespace
