ILLUSTRATIONS = {}
def app_icon(size):
    return ""
