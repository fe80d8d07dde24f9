// Reply code texts.
#include "shell/ReplyCodes.h"

#include "platform/Gbk.h"

// Turns a reply code into its fixed GBK message through one switch and keeps known codes without a
// message apart from unknown ones.
bool LookUpReplyText(int32_t code, std::string& text)
{
    switch (code) {
    case RC_OK:
    case RC_ENTER_OK:
    case RC_GAME_RUNNING:
        // Success codes clear the text, so a message left from an earlier call is not shown; true
        // with an empty text means known, nothing to say.
        text.clear();
        return true;
    case RC_NOT_FOUND:
        text = GBK_TEXT("对象不存在。");
        return true;
    case RC_ALREADY_EXISTS:
        text = GBK_TEXT("对象已存在。");
        return true;
    case RC_REQUEST_FAILED:
        text = GBK_TEXT("请求处理失败。");
        return true;
    case RC_TIMEOUT:
        text = GBK_TEXT("请求处理超时。");
        return true;
    case RC_NOT_CONNECTED:
        text = GBK_TEXT("与服务器连接已经断开。");
        return true;
    case RC_UNSUPPORTED:
        text = GBK_TEXT("不支持的请求。");
        return true;
    case RC_AUTH_FAILED:
        text = GBK_TEXT("用户认证失败。");
        return true;
    case RC_GAME_NOT_READY:
        text = GBK_TEXT("游戏还没有准备好,请稍候再旁观。");
        return true;
    case RC_NO_LOOKER_SEAT:
        text = GBK_TEXT("没有空余的旁观位置。");
        return true;
    case RC_ENTER_FAILED:
    case RC_ENTER_FAILED_2:
        text = GBK_TEXT("进入游戏失败，请重新开始。");
        return true;
    default:
        // The text is untouched here, so a caller can fill it with a fallback before the call.
        return false;
    }
}

const std::string& SendFailedText() { return GBK_TEXT("请求发送失败。"); }
