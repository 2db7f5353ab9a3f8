#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Config.h"
#include "HttpTestSupport.h"
#include "LoopbackServer.h"
#include "OneReplyServer.h"
#include "ZorRows.h"

using HttpTest::FCompletionLog;
using HttpTest::FLoopbackServer;
using HttpTest::TickUntil;

namespace
{
using namespace std::chrono_literals;

/** A loopback port nothing listens on. */
int ClosedPort()
{
    const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof(Address);
    ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address));
    ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length);
    ::close(Socket);
    return ntohs(Address.sin_port);
}

/** Accepts one connection and keeps the request head; then answers 204 or resets the connection. */
class FRawServer
{
public:
    enum class EReply
    {
        NoContent,
        Reset,
    };

    explicit FRawServer(EReply InReply) : Reply(InReply)
    {
        Listener = HttpTest::ListenOnLoopback(4, Port);
        Thread = std::thread([this] { ServeOne(); });
    }
    ~FRawServer()
    {
        ::shutdown(Listener, SHUT_RDWR);
        Thread.join();
        ::close(Listener);
    }

    std::string GetHead() const
    {
        std::lock_guard Guard(Mutex);
        return Head;
    }

    int Port = 0;

private:
    void ServeOne()
    {
        const int Connection = ::accept(Listener, nullptr, nullptr);
        if (Connection < 0)
        {
            return;
        }
        std::string Received;
        char Buffer[512];
        while (Received.find("\r\n\r\n") == std::string::npos)
        {
            const ssize_t Read = ::recv(Connection, Buffer, sizeof(Buffer), 0);
            if (Read <= 0)
            {
                break;
            }
            Received.append(Buffer, static_cast<size_t>(Read));
        }
        {
            std::lock_guard Guard(Mutex);
            Head = Received.substr(0, Received.find("\r\n\r\n") + 2);
        }
        if (Reply == EReply::NoContent)
        {
            const char Answer[] = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(Connection, Answer, sizeof(Answer) - 1, MSG_NOSIGNAL);
        }
        else
        {
            const linger Abort{1, 0};
            ::setsockopt(Connection, SOL_SOCKET, SO_LINGER, &Abort, sizeof(Abort));
        }
        ::close(Connection);
    }

    EReply Reply;
    int Listener = -1;
    std::thread Thread;
    mutable std::mutex Mutex;
    std::string Head;
};

class HttpLoopbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto Echo = [this](const httplib::Request& Req, httplib::Response& Res)
        {
            ++EchoHits;
            Res.set_header("X-Method", Req.method);
            Res.set_header("X-Got-Custom", Req.get_header_value("X-Custom"));
            Res.set_header("X-Custom-Count", std::to_string(Req.get_header_value_count("X-Custom")));
            Res.set_header("X-Got-Content-Type",
                           Req.has_header("Content-Type") ? Req.get_header_value("Content-Type") : "<none>");
            Res.set_header("X-Remote-Port", std::to_string(Req.remote_port));
            Res.set_header("X-Reply", "reply-value");
            Res.set_content(Req.body, "application/octet-stream");
        };
        Http.Server.Get("/echo", Echo)
            .Post("/echo", Echo)
            .Put("/echo", Echo)
            .Delete("/echo", Echo)
            .Patch("/echo", Echo)
            .Options("/echo", Echo);
        Http.Server.Get(R"(/status/(\d+))",
                        [](const httplib::Request& Req, httplib::Response& Res)
                        {
                            Res.status = std::stoi(Req.matches[1]);
                            Res.set_content("status " + std::string(Req.matches[1]), "text/plain");
                        });
        Http.Server.Get("/blank/.*", [](const httplib::Request& Req, httplib::Response& Res)
                        { Res.set_content(Req.path + "|" + Req.get_param_value("q"), "text/plain"); });
        Http.Server.Get("/large", [](const httplib::Request&, httplib::Response& Res)
                        { Res.set_content(std::string(5000, 'x'), "text/plain"); });
        Http.Server.Get("/slow",
                        [this](const httplib::Request&, httplib::Response& Res) { ServeSlowly(Res); });
        Http.Server.Get("/truncated",
                        [](const httplib::Request&, httplib::Response& Res)
                        {
                            // Promises 100 bytes, sends 10, then drops the connection.
                            Res.set_content_provider(100, "text/plain",
                                                     [](size_t, size_t, httplib::DataSink& Sink)
                                                     {
                                                         Sink.write("0123456789", 10);
                                                         return false;
                                                     });
                        });
        ASSERT_TRUE(Http.Start());
    }

    void TearDown() override
    {
        GConfig->SetString("HTTP", "HttpTotalTimeout", "60", GEngineIni);
        GConfig->SetString("HTTP", "HttpMaxResponseBytes", "0", GEngineIni);
        FHttpModule::Get().UpdateConfigs();
        // Closes the client's kept-alive connections so the server stops at once.
        FHttpModule::Get().Shutdown();
        FHttpModule::Get().Tick(0.0f);
        Http.Stop();
    }

    void ServeSlowly(httplib::Response& Res)
    {
        ++SlowStarted;
        Res.set_chunked_content_provider("text/plain",
                                         [this](size_t, httplib::DataSink& Sink)
                                         {
                                             if (Http.bStopping)
                                             {
                                                 return false;
                                             }
                                             std::this_thread::sleep_for(20ms);
                                             if (!Sink.write("x", 1))
                                             {
                                                 bSlowClientGone = true;
                                                 return false;
                                             }
                                             return true;
                                         });
    }

    FHttpRequestRef Start(const FString& URL, FCompletionLog& Log, const FString& Verb = "GET")
    {
        FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
        Request->SetURL(URL);
        Request->SetVerb(Verb);
        Log.Watch(Request);
        EXPECT_TRUE(Request->ProcessRequest());
        return Request;
    }

    static void ExpectFailure(const FCompletionLog& Log)
    {
        EXPECT_EQ(Log.Count, 1);
        EXPECT_FALSE(Log.bConnected);
        EXPECT_FALSE(Log.Response.IsValid());
        ASSERT_TRUE(Log.Request.IsValid());
        EXPECT_EQ(Log.Request->GetStatus(), EHttpRequestStatus::Failed);
    }

    FLoopbackServer Http;
    std::atomic<int> EchoHits{0};
    std::atomic<int> SlowStarted{0};
    std::atomic<bool> bSlowClientGone{false};
};
} // namespace

TEST_F(HttpLoopbackTest, EveryVerbReachesTheServerWithItsBody)
{
    for (const char* Verb : {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"})
    {
        FCompletionLog Log;
        FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
        Request->SetURL(Http.Url("/echo"));
        Request->SetVerb(Verb);
        // The test server reads no body for GET and OPTIONS.
        const bool bHasBody = FString(Verb) != "GET" && FString(Verb) != "OPTIONS";
        if (bHasBody)
        {
            Request->SetContentAsString(FString("body of ") + Verb);
        }
        Log.Watch(Request);
        ASSERT_TRUE(Request->ProcessRequest());
        EXPECT_EQ(Log.Count, 0);
        ASSERT_TRUE(TickUntil([&] { return Log.Done(); })) << Verb;
        ASSERT_TRUE(Log.bConnected) << Verb;
        EXPECT_EQ(Log.Response->GetResponseCode(), 200);
        EXPECT_TRUE(Log.Response->GetHeader("X-Method").Equals(Verb));
        EXPECT_TRUE(
            Log.Response->GetContentAsString().Equals(bHasBody ? FString("body of ") + Verb : FString()))
            << Verb;
    }
}

TEST_F(HttpLoopbackTest, HeadAnswersWithoutBody)
{
    FCompletionLog Log;
    Start(Http.Url("/echo"), Log, "HEAD");
    ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
    ASSERT_TRUE(Log.bConnected);
    EXPECT_EQ(Log.Response->GetResponseCode(), 200);
    EXPECT_TRUE(Log.Response->GetHeader("X-Method").Equals("HEAD"));
    EXPECT_EQ(Log.Response->GetContentLength(), 0u);
}

TEST_F(HttpLoopbackTest, HeadersTravelBothWays)
{
    FCompletionLog Log;
    FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
    Request->SetURL(Http.Url("/echo"));
    Request->SetVerb("POST");
    Request->SetHeader("X-Custom", "first");
    Request->SetHeader("x-custom", "second");
    Request->SetContentAsString("untyped");
    Log.Watch(Request);
    ASSERT_TRUE(Request->ProcessRequest());
    ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
    ASSERT_TRUE(Log.bConnected);

    const FHttpResponsePtr& Response = Log.Response;
    EXPECT_TRUE(Response->GetHeader("X-Got-Custom").Equals("second"));
    EXPECT_TRUE(Response->GetHeader("X-Custom-Count").Equals("1"));
    EXPECT_TRUE(Response->GetHeader("X-Got-Content-Type").Equals("<none>"));
    EXPECT_TRUE(Response->GetHeader("x-reply").Equals("reply-value"));
    EXPECT_TRUE(Response->GetAllHeaders().Contains("X-Reply: reply-value"));
    EXPECT_TRUE(Response->GetContentType().Equals("application/octet-stream"));
    EXPECT_TRUE(Response->GetURL().Equals(Http.Url("/echo")));
}

TEST_F(HttpLoopbackTest, WireRequestCarriesOnlyWhatWasSet)
{
    FRawServer Raw(FRawServer::EReply::NoContent);
    FCompletionLog Log;
    FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
    Request->SetURL(FString::Printf("http://127.0.0.1:%d/a b?q=\"x\"", Raw.Port));
    Request->SetVerb("POST");
    Request->SetHeader("X-Empty", "");
    Request->SetContent(TArray<uint8>(reinterpret_cast<const uint8*>("abc"), 3));
    Log.Watch(Request);
    ASSERT_TRUE(Request->ProcessRequest());
    ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
    ASSERT_TRUE(Log.bConnected);
    EXPECT_EQ(Log.Response->GetResponseCode(), 204);

    const std::string Head = Raw.GetHead();
    EXPECT_TRUE(Head.starts_with("POST /a%20b?q=%22x%22 HTTP/1.1\r\n")) << Head;
    EXPECT_NE(Head.find("\r\nX-Empty:\r\n"), std::string::npos) << Head;
    EXPECT_NE(Head.find("\r\nContent-Length: 3\r\n"), std::string::npos) << Head;
    EXPECT_EQ(Head.find("Content-Type"), std::string::npos) << Head;
    EXPECT_EQ(Head.find("Expect"), std::string::npos) << Head;
}

TEST_F(HttpLoopbackTest, BinaryBodiesSurviveBothWays)
{
    TArray<uint8> Bytes;
    for (int32 Index = 0; Index < 1024; ++Index)
    {
        Bytes.Add(static_cast<uint8>(Index % 3 == 0 ? 0 : Index));
    }
    FCompletionLog Log;
    FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
    Request->SetURL(Http.Url("/echo"));
    Request->SetVerb("PUT");
    Request->SetHeader("Content-Type", "application/octet-stream");
    Request->SetContent(Bytes);
    Log.Watch(Request);
    ASSERT_TRUE(Request->ProcessRequest());
    ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
    ASSERT_TRUE(Log.bConnected);
    EXPECT_TRUE(Log.Response->GetHeader("X-Got-Content-Type").Equals("application/octet-stream"));
    EXPECT_EQ(Log.Response->GetContentLength(), 1024u);
    EXPECT_EQ(Log.Response->GetContent(), Bytes);
}

TEST_F(HttpLoopbackTest, ErrorStatusesAreConnectedResponsesWithBodies)
{
    for (const int32 Code : {404, 500})
    {
        FCompletionLog Log;
        Start(Http.Url(*FString::Printf("/status/%d", Code)), Log);
        ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
        ASSERT_TRUE(Log.bConnected);
        EXPECT_EQ(Log.Response->GetResponseCode(), Code);
        EXPECT_TRUE(Log.Response->GetContentAsString().Equals(FString::Printf("status %d", Code)));
        EXPECT_TRUE(Log.Response->GetContentType().Equals("text/plain"));
        EXPECT_EQ(Log.Request->GetStatus(), EHttpRequestStatus::Succeeded);
    }
}

TEST_F(HttpLoopbackTest, RawValuesWithBlanksGetThrough)
{
    FCompletionLog Log;
    const FString URL = Http.Url("/blank/a b\xC3\xA9?q=c d");
    Start(URL, Log);
    ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
    ASSERT_TRUE(Log.bConnected);
    EXPECT_EQ(Log.Response->GetResponseCode(), 200);
    EXPECT_TRUE(Log.Response->GetContentAsString().Equals("/blank/a b\xC3\xA9|c d"));
    EXPECT_TRUE(Log.Request->GetURL().Equals(URL));
}

// A raw '#' would cut the rest off as a fragment; a stray '%' would be misread as an escape.
TEST_F(HttpLoopbackTest, RawHashAndPercentReachTheServerAsWritten)
{
    FCompletionLog Log;
    Start(Http.Url("/blank/tag#1?q=100%"), Log);
    ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
    ASSERT_TRUE(Log.bConnected);
    EXPECT_TRUE(Log.Response->GetContentAsString().Equals("/blank/tag#1|100%"))
        << *Log.Response->GetContentAsString();

    FCompletionLog Escaped;
    Start(Http.Url("/blank/%41?q=%41"), Escaped);
    ASSERT_TRUE(TickUntil([&] { return Escaped.Done(); }));
    EXPECT_TRUE(Escaped.Response->GetContentAsString().Equals("/blank/A|A"));
}

// Requests that must not be sent twice still ride on kept-alive connections.
TEST_F(HttpLoopbackTest, SequentialRequestsReuseTheConnectionWhateverTheVerb)
{
    TArray<FString> Ports;
    for (const char* Verb : {"GET", "POST", "PATCH", "POST", "GET"})
    {
        FCompletionLog Log;
        Start(Http.Url("/echo"), Log, Verb);
        ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
        ASSERT_TRUE(Log.bConnected);
        Ports.Add(Log.Response->GetHeader("X-Remote-Port"));
    }
    for (const FString& Port : Ports)
    {
        EXPECT_TRUE(Port.Equals(Ports[0])) << *Port << " after " << *Ports[0];
    }
}

TEST_F(HttpLoopbackTest, ManyConcurrentRequestsEachCompleteOnce)
{
    constexpr int32 Count = 200;
    TArray<FCompletionLog> Logs;
    Logs.SetNum(Count);
    for (int32 Index = 0; Index < Count; ++Index)
    {
        FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
        Request->SetURL(Http.Url("/echo"));
        Request->SetVerb("POST");
        Request->SetContentAsString(FString::Printf("request %d", Index));
        Logs[Index].Watch(Request);
        ASSERT_TRUE(Request->ProcessRequest());
    }
    auto AllDone = [&]
    { return !Logs.ContainsByPredicate([](const FCompletionLog& Log) { return !Log.Done(); }); };
    ASSERT_TRUE(TickUntil(AllDone, std::chrono::seconds(60)));
    FHttpModule::Get().Tick(0.0f);
    for (int32 Index = 0; Index < Count; ++Index)
    {
        EXPECT_EQ(Logs[Index].Count, 1) << Index;
        ASSERT_TRUE(Logs[Index].bConnected) << Index;
        EXPECT_TRUE(Logs[Index].Response->GetContentAsString().Equals(FString::Printf("request %d", Index)));
    }
    EXPECT_EQ(EchoHits, Count);
}

TEST_F(HttpLoopbackTest, RefusedConnectionIsAFailure)
{
    FCompletionLog Log;
    Start(FString::Printf("http://127.0.0.1:%d/echo", ClosedPort()), Log);
    ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
    ExpectFailure(Log);
}

namespace
{
struct FSecretUrlCase
{
    /** "{origin}" stands for a loopback origin nothing listens on. */
    const char* URL;
    bool bStartsTwice;
};

// A validation token rides in the path with no header naming it.
const FSecretUrlCase SecretUrlCases[] = {
    {"{origin}/sessions/t0ken?exchange_code=c0de", false},
    {"{origin}/account/a@b.io/validate/v4lid", false},
    {"ftp://me:hunter2@127.0.0.1/v4lid?code=c0de", false},
    {"{origin}/validate/v4lid/t0ken?code=c0de", true},
};

using HttpSecretUrlTest = TZorRows<HttpLoopbackTest>;
} // namespace

TEST_P(HttpSecretUrlTest, LogLinesShowNoSecret)
{
    const FSecretUrlCase& Case = SecretUrlCases[GetParam()];
    std::mutex LinesMutex;
    std::vector<std::string> Lines;
    const int32 Sink = FLog::AddSink(
        [&](const FLogCategory&, ELogVerbosity::Type, const FString& Message)
        {
            std::lock_guard Guard(LinesMutex);
            Lines.emplace_back(Message.View());
        });
    const std::string Origin(FString::Printf("http://127.0.0.1:%d", ClosedPort()).View());
    std::string URL = Case.URL;
    const bool bToOrigin = URL.starts_with("{origin}");
    if (bToOrigin)
    {
        URL.replace(0, 8, Origin);
    }
    FCompletionLog Log;
    FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
    Request->SetURL(FString(URL));
    Request->SetHeader("Authorization", "bearer t0ken");
    Request->SetHeader("Authorization: bearer t0ken", "");
    Log.Watch(Request);
    Request->ProcessRequest();
    if (Case.bStartsTwice)
    {
        Request->ProcessRequest();
    }
    ASSERT_TRUE(TickUntil([&] { return Log.Done(); })) << URL;
    FLog::RemoveSink(Sink);

    EXPECT_GE(Lines.size(), 2u);
    // Where a failed request went stays readable.
    if (bToOrigin)
    {
        EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(),
                                [&Origin](const std::string& Line)
                                {
                                    return Line.find("cannot connect to " + Origin.substr(7) + ": ") !=
                                               std::string::npos &&
                                           Line.ends_with(". url=" + Origin + "/***");
                                }));
    }
    for (const std::string& Line : Lines)
    {
        for (const char* Secret : {"t0ken", "c0de", "hunter2", "v4lid"})
        {
            EXPECT_EQ(Line.find(Secret), std::string::npos) << Line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, HttpSecretUrlTest, ::testing::Range(size_t{0}, std::size(SecretUrlCases)));

TEST_F(HttpLoopbackTest, TruncatedBodyIsAFailure)
{
    FCompletionLog Log;
    Start(Http.Url("/truncated"), Log);
    ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
    ExpectFailure(Log);
}

TEST_F(HttpLoopbackTest, ResetWithoutAnswerIsAFailure)
{
    FRawServer Resetting(FRawServer::EReply::Reset);
    FCompletionLog Log;
    Start(FString::Printf("http://127.0.0.1:%d/any", Resetting.Port), Log);
    ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
    ExpectFailure(Log);
}

TEST_F(HttpLoopbackTest, TotalTimeoutFromTheEngineIniEndsASlowTransfer)
{
    GConfig->SetString("HTTP", "HttpTotalTimeout", "0.3", GEngineIni);
    FHttpModule::Get().UpdateConfigs();
    EXPECT_FLOAT_EQ(FHttpModule::Get().GetHttpTotalTimeout(), 0.3f);
    FCompletionLog Log;
    Start(Http.Url("/slow"), Log);
    ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
    ExpectFailure(Log);
    EXPECT_EQ(SlowStarted, 1);
}

TEST_F(HttpLoopbackTest, ResponseLongerThanTheLimitIsAFailure)
{
    GConfig->SetString("HTTP", "HttpMaxResponseBytes", "1000", GEngineIni);
    FHttpModule::Get().UpdateConfigs();
    FCompletionLog TooLong;
    Start(Http.Url("/large"), TooLong);
    ASSERT_TRUE(TickUntil([&] { return TooLong.Done(); }));
    ExpectFailure(TooLong);

    GConfig->SetString("HTTP", "HttpMaxResponseBytes", "5000", GEngineIni);
    FHttpModule::Get().UpdateConfigs();
    FCompletionLog Fits;
    Start(Http.Url("/large"), Fits);
    ASSERT_TRUE(TickUntil([&] { return Fits.Done(); }));
    ASSERT_TRUE(Fits.Response);
    EXPECT_EQ(Fits.Response->GetContent().Num(), 5000);
}

TEST_F(HttpLoopbackTest, CancelBeforeStartSendsNothing)
{
    FCompletionLog Log;
    FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
    Request->SetURL(Http.Url("/echo"));
    Log.Watch(Request);
    Request->CancelRequest();
    EXPECT_FALSE(Request->ProcessRequest());
    EXPECT_EQ(Log.Count, 0);
    ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
    ExpectFailure(Log);
    EXPECT_EQ(EchoHits, 0);
}

TEST_F(HttpLoopbackTest, CancelDuringSlowTransferCompletesOnceAndDropsTheConnection)
{
    FCompletionLog Log;
    FHttpRequestRef Request = Start(Http.Url("/slow"), Log);
    ASSERT_TRUE(TickUntil([&] { return SlowStarted > 0; }));
    EXPECT_EQ(Log.Count, 0);

    Request->CancelRequest();
    EXPECT_EQ(Log.Count, 0);
    ASSERT_TRUE(TickUntil([&] { return Log.Done(); }));
    ASSERT_TRUE(TickUntil([&] { return bSlowClientGone.load(); }));
    FHttpModule::Get().Tick(0.0f);
    ExpectFailure(Log);
}

TEST_F(HttpLoopbackTest, CancelRightAfterStartNeverSucceeds)
{
    TArray<FCompletionLog> Logs;
    Logs.SetNum(20);
    for (FCompletionLog& Log : Logs)
    {
        FHttpRequestRef Request = Start(Http.Url("/echo"), Log);
        Request->CancelRequest();
    }
    auto AllDone = [&]
    { return !Logs.ContainsByPredicate([](const FCompletionLog& Log) { return !Log.Done(); }); };
    ASSERT_TRUE(TickUntil(AllDone));
    for (const FCompletionLog& Log : Logs)
    {
        ExpectFailure(Log);
    }
}

TEST_F(HttpLoopbackTest, ShutdownFailsTransfersInFlightOnTheNextTickAndLaterRequestsWork)
{
    FCompletionLog Slow;
    Start(Http.Url("/slow"), Slow);
    ASSERT_TRUE(TickUntil([&] { return SlowStarted > 0; }));
    FHttpModule::Get().Shutdown();
    EXPECT_EQ(Slow.Count, 0);
    FHttpModule::Get().Tick(0.0f);
    ExpectFailure(Slow);

    FCompletionLog After;
    Start(Http.Url("/echo"), After);
    ASSERT_TRUE(TickUntil([&] { return After.Done(); }));
    EXPECT_TRUE(After.bConnected);
}
